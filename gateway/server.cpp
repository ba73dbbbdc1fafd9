/*
 * Runs the gateway on one thread, between the MQTT broker and the serial line of relay modules.
 * Run's loop takes messages from the inbox and queues them as Waiting entries, gathers a burst,
 * and lets ServeWaiting turn each module's requests into one control frame or each scene into a
 * broadcast. When the line is idle, it reads modules back or listens for another master's traffic.
 * Per-module knowledge lives in modules_ as known/states bit masks. Every change to it goes out as
 * retained channel topics through PublishChannels, and into the state file through KeepStates.
 * TryOpen, PortLost and SetMaintenance share next_open_, open_backoff_, line_error_ and exchange_,
 * which exists only while the port is open.
 */
#include "gateway/server.h"

#include "bus/message.h"
#include "bus/module_writes.h"
#include "bus/role.h"
#include "bus/words.h"
#include "frame/hex_text.h"
#include "gateway/batch.h"
#include "gateway/version.h"
#include "plan/values.h"
#include "tool/com_of_device.h"
#include "tool/json.h"
#include "tool/utf8_path.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace gateway {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Requests that come this close together go out in one frame: a building's automation sends a
// scene's sixteen switches as sixteen messages in a burst.
constexpr milliseconds kGatherWindow{2};
// How often the line is read while nothing else is to be done.
constexpr milliseconds kIdlePoll{10};
// Failed port opens back off by doubling between these bounds. Starting from zero, clamp gives
// 250, then 500, 1000 and so on up to 8000 ms, where it stays.
constexpr milliseconds kFirstReopen{250};
constexpr milliseconds kMostReopen{8000};
// Stats that changed go out at most once per period, unless a full publish is asked for.
constexpr milliseconds kStatsPeriod{1000};
// The most bytes Listen asks the port for in one read.
constexpr int kReadChunk = 512;

// Formats with one decimal: 12.34 gives "12.3".
std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

// Gives the text as a JSON string literal, for embedding in hand-built result payloads.
std::string Quoted(std::string_view text) {
    return tool::JsonString(text);
}

// (3, 2) gives "module/3/channel/2", below the base.
std::string ChannelTopic(int address, int channel) {
    return "module/" + std::to_string(address) + "/channel/" + std::to_string(channel);
}

std::string ModuleTopic(int address) {
    return "module/" + std::to_string(address);
}

// Writes three values from the control register on: enables, states and the trailer word. These
// are the same three registers that ReadBack asks for.
frame::Frame ControlFrame(int address, std::uint16_t enables, std::uint16_t states) {
    return bus::Encode(bus::RegisterWrite{static_cast<bus::Byte>(address),
                                          bus::kControlRegister,
                                          {enables, states, frame::kTrailerWord}});
}

// The module's enables, states and trailer word: the registers of its control frame.
constexpr std::uint16_t kReadBackCount = 3;

// Gives the name reported in a result's "start" field. Off, and any value not listed, gives "off".
const char* StartName(plan::Start start) {
    switch (start) {
    case plan::Start::PowerOn:
        return "power_on";
    case plan::Start::Last:
        return "last";
    case plan::Start::Off:
        break;
    }
    return "off";
}

// Both a proper answer and an Other outcome mean the module was heard. This counts for online
// tracking and for stats.
bool Heard(line::Outcome outcome) {
    return outcome == line::Outcome::Answered || outcome == line::Outcome::Other;
}

} // namespace

// The decoder ends a frame after a silence gap derived from the baud rate and the idle poll.
// TryOpen rebuilds the decoder the same way on each opening.
Server::Server(Config config, Surroundings surroundings)
    : config_(std::move(config)), s_(std::move(surroundings)), port_(s_.pcomm),
      decoder_(bus::EndingGap(config_.site.baud,
                              std::chrono::duration_cast<std::chrono::microseconds>(kIdlePoll))) {
    state_file_ = StateFilePath(config_.name);
    // States kept by an earlier run. StartStates uses them for modules whose start policy is Last.
    kept_ = ReadStateFile(state_file_);
    for (const plan::Module& module : config_.site.modules) {
        modules_[module.address].plan = module;
    }
}

// Each pass runs in this order: reload, broker (re)connection, new messages, port reopening,
// expiry, pulses. Then the pass does one of three things: serve the waiting requests, do one due
// read-back, or listen to the idle line. Stats go out at the end of each pass.
int Server::Run() {
    Log("serving " + config_.site.port + " as " + config_.base + " on " + config_.broker.host +
        ":" + std::to_string(config_.broker.port));
    // Everything is published once the broker is reached, after the subscriptions: whoever sees
    // the status online can send at once.
    while (!s_.stop_requested()) {
        if (s_.reload_requested()) {
            Reload();
        }
        // After every (re)connection the subscriptions are made again and everything retained is
        // republished. This covers a broker that kept nothing.
        if (s_.inbox.TakeConnected()) {
            for (const std::string_view topic : kRequestTopics) {
                s_.mqtt.Subscribe(config_.base + "/" + std::string(topic));
            }
            Log("connected to the broker");
            PublishAll();
        }
        for (const Message& message : s_.inbox.Take()) {
            Accept(message);
        }
        // TryOpen is called on every pass while the port is closed, and it returns at once until
        // next_open_ is reached.
        if (!maintenance_ && !port_.IsOpen()) {
            TryOpen();
        }
        // Expiry runs before serving, so a request too old is answered as failed and never sent
        // late.
        ExpireWaiting();
        QueueDuePulses();
        if (port_.IsOpen() && !waiting_.empty()) {
            // Let a burst finish arriving, so that it goes out as one frame.
            const Time gathered = waiting_.front().at + kGatherWindow;
            // Messages arriving within 2 ms of the oldest waiting one are taken in while the
            // broker is serviced. They join the same frames.
            while (Clock::now() < gathered) {
                WaitForBroker(gathered);
                for (const Message& message : s_.inbox.Take()) {
                    Accept(message);
                }
            }
            ServeWaiting();
            WaitForBroker(Clock::now()); // what the line's work published goes out now
        } else if (port_.IsOpen()) {
            // modules_ is ordered by address, so the lowest due module is read first. Time{} marks
            // a module that is not read back at all.
            const auto due = std::ranges::find_if(modules_, [](const auto& entry) {
                const ModuleState& m = entry.second;
                return m.next_read_back != Time{} && m.next_read_back <= Clock::now();
            });
            if (due != modules_.end()) {
                ReadBack(due->second);
                WaitForBroker(Clock::now());
            } else {
                Listen();
                // Listening returns after one read, so the broker is then serviced for at most the
                // idle poll, or less if a pulse, reopen or expiry is due sooner.
                WaitForBroker(std::min(NextWake(), Clock::now() + kIdlePoll));
            }
        } else {
            WaitForBroker(std::min(NextWake(), Clock::now() + kIdlePoll));
        }
        PublishStats(false);
    }
    // On stopping, the last stats go out and the port is closed. Then the retained status is set
    // to offline and the client disconnects cleanly, so the broker does not send the will.
    PublishStats(true);
    Log("stopping");
    port_.Close();
    s_.mqtt.PublishLastAndDisconnect(config_.base + "/status", "{\"state\":\"offline\"}");
    return 0;
}

// ---- requests ------------------------------------------------------------------------------

void Server::Accept(const Message& message) {
    // Only topics under this gateway's base are read. Other messages are dropped without a result.
    const std::string prefix = config_.base + "/";
    if (!message.topic.starts_with(prefix)) {
        return;
    }
    const std::string topic = message.topic.substr(prefix.size());
    auto read = ReadRequest(topic, message.payload, config_.site);
    if (const auto* why = std::get_if<std::string>(&read)) {
        PublishResult(topic, message.payload, "\"outcome\":\"refused\",\"reason\":" + Quoted(*why));
        return;
    }
    const Request request = std::get<Request>(read);
    // Maintenance and trace requests are handled at once and before the maintenance check, so
    // maintenance can be switched off while it is on.
    if (const auto* maintenance = std::get_if<MaintenanceRequest>(&request)) {
        SetMaintenance(maintenance->on);
        PublishResult(topic, message.payload, "\"outcome\":\"done\"");
        return;
    }
    if (const auto* trace = std::get_if<TraceRequest>(&request)) {
        trace_ = trace->on;
        Log(std::string("trace ") + (trace_ ? "on" : "off"));
        PublishResult(topic, message.payload, "\"outcome\":\"done\"");
        return;
    }
    if (maintenance_) {
        PublishResult(topic, message.payload,
                      "\"outcome\":\"refused\",\"reason\":\"the gateway is in maintenance: the "
                      "line is left to another program\"");
        return;
    }
    // The message's own arrival time drives both the gather window and the expiry.
    waiting_.push_back({request, topic, message.payload, message.at});
}

// SwitchModule removes every waiting request of its module, so the loop always moves on. When the
// port closes during a step, the loop stops and the rest waits.
void Server::ServeWaiting() {
    while (!waiting_.empty() && port_.IsOpen()) {
        if (const auto* channels = std::get_if<ChannelRequest>(&waiting_.front().request)) {
            SwitchModule(channels->module);
        } else {
            const Waiting scene = std::move(waiting_.front());
            waiting_.pop_front();
            TriggerScene(scene);
        }
    }
}

// Finds where channels with no known state start from. A read-back is tried first, and it is used
// only if it confirmed every channel in use. Otherwise the module's start policy decides. nullopt
// means the port closed, so nothing can be sent.
std::optional<std::uint16_t> Server::StartStates(ModuleState& module, std::string& from) {
    const bool reads = module.plan.read_back_ms.value_or(config_.site.gateway.read_back_ms) > 0;
    if (reads && module.answers_reads && ReadBack(module) &&
        (module.known & module.plan.channels) == module.plan.channels) {
        from = "read_back";
        return module.states;
    }
    // A failed read-back may have closed the port through PortLost.
    if (!port_.IsOpen()) {
        return std::nullopt;
    }
    const plan::Start start = module.plan.StartPolicy();
    from = StartName(start);
    if (start == plan::Start::PowerOn) {
        return module.plan.power_on.value_or(0);
    }
    if (start == plan::Start::Last) {
        const auto kept = kept_.find(module.plan.address);
        // Only kept bits that were confirmed count. Kept states 0b110 with kept known 0b010 start
        // as 0b010.
        if (kept != kept_.end() && (kept->second.known & module.plan.channels) != 0) {
            // What was never confirmed is taken as off.
            return static_cast<std::uint16_t>(kept->second.states & kept->second.known);
        }
        from = "last (none kept: off)";
    }
    return 0;
}

void Server::SwitchModule(int address) {
    ModuleState& module = modules_.at(address);
    // Every request for this module, in arrival order, goes into one frame. Requests that arrived
    // later in the burst are included too.
    std::vector<Waiting> mine;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const auto* channels = std::get_if<ChannelRequest>(&it->request);
        if (channels != nullptr && channels->module == address) {
            mine.push_back(std::move(*it));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    const std::uint16_t in_use = module.plan.channels;
    std::string start_from;
    std::uint16_t before = module.states;
    // Known channels keep their state, and unknown ones take the start value. With known 0b0011,
    // states 0b0001 and start 0b0110, before becomes 0b0001 | 0b0100 = 0b0101.
    if ((module.known & in_use) != in_use) {
        const auto start = StartStates(module, start_from);
        // The requests are put back at the front in their order, to be served or expired once the
        // port is open again.
        if (!start) { // the port failed on the read-back: the requests wait for the line again
            waiting_.insert(waiting_.begin(), std::make_move_iterator(mine.begin()),
                            std::make_move_iterator(mine.end()));
            return;
        }
        before =
            static_cast<std::uint16_t>((module.states & module.known) | (*start & ~module.known));
    }
    std::vector<ChannelRequest> requests;
    requests.reserve(mine.size());
    for (const Waiting& waiting : mine) {
        requests.push_back(std::get<ChannelRequest>(waiting.request));
    }
    const Batch batch = Coalesce(before, module.plan, requests);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // judged[i] is the verdict on mine[i]. Refused and superseded requests get their result
        // now, before anything is sent.
        const Judged& judged = batch.judged[i];
        if (judged.verdict != Verdict::Sent) {
            PublishResult(mine[i].topic, mine[i].payload,
                          std::string("\"outcome\":\"") +
                              (judged.verdict == Verdict::Refused ? "refused" : "superseded") +
                              "\",\"reason\":" + Quoted(judged.reason));
        }
    }
    if (!batch.Sends()) {
        return;
    }
    // The frame enables every channel in use and writes each one's full state, so it overrides the
    // module's whole state, not only the channels requested.
    const auto states = static_cast<std::uint16_t>(batch.states & in_use);
    const line::Step step{bus::ModuleName(address),
                          "control",
                          ControlFrame(address, in_use, states),
                          plan::CommissionedBaud(module.plan),
                          {},
                          line::Kind::Module};
    const line::Result result = RunStep(step, &module);
    if (result.outcome == line::Outcome::Answered) {
        module.Confirm(in_use, states);
        const Time now = Clock::now();
        // A pulsed channel that this frame switched on gets a fresh OFF timer. A pending timer for
        // the same channel is dropped first, so a repeated ON restarts the timing.
        for (const auto& pulse : module.plan.pulse_ms) {
            const int channel = pulse.first;
            if ((batch.switched_on & Bit(channel)) != 0) {
                std::erase_if(pulses_, [&](const Pulse& p) {
                    return p.module == address && p.channel == channel;
                });
                pulses_.push_back({address, channel, now + milliseconds(pulse.second)});
            }
        }
        KeepStates();
    } else if (result.outcome != line::Outcome::Other) {
        // Whether the module took the frame is not known: what it would have changed is unknown.
        module.Forget(
            static_cast<std::uint16_t>(((module.states ^ states) | ~module.known) & in_use));
    }
    PublishChannels(module, false);
    // One set of result fields serves every request that went out in this frame.
    std::string fields = std::string("\"outcome\":\"") + line::NamesOf(result.outcome).json +
                         "\",\"attempts\":" + std::to_string(result.attempts);
    if (const auto round_trip = result.RoundTripMs()) {
        fields += ",\"round_trip_ms\":" + Ms(*round_trip);
    }
    if (!start_from.empty()) {
        fields += ",\"start\":" + Quoted(start_from);
    }
    if (result.outcome == line::Outcome::Other && result.Deciding() != nullptr) {
        fields += ",\"reason\":" + Quoted("the module answered " + result.Deciding()->words);
    } else if (result.outcome == line::Outcome::Failed) {
        fields += ",\"reason\":" + Quoted(result.error);
    }
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (batch.judged[i].verdict == Verdict::Sent) {
            PublishResult(mine[i].topic, mine[i].payload, fields);
        }
    }
}

// The scene goes out as a broadcast once for each distinct commissioned baud rate. Sending stops
// at the first rate whose outcome is not Sent. Only when every rate was sent are the plan's scene
// states applied.
void Server::TriggerScene(const Waiting& waiting) {
    const int scene = std::get<SceneRequest>(waiting.request).scene;
    std::set<unsigned> rates;
    for (const auto& [address, module] : modules_) {
        rates.insert(plan::CommissionedBaud(module.plan));
    }
    const frame::Frame bytes = bus::Encode(
        bus::RegisterWrite{0, bus::kTriggerRegister, {static_cast<std::uint16_t>(scene), 1}});
    std::string sent_at;
    line::Outcome outcome = line::Outcome::Sent;
    std::string error;
    for (const unsigned rate : rates) {
        const line::Result result = RunStep({"every module",
                                             "trigger scene " + std::to_string(scene),
                                             bytes,
                                             rate,
                                             {},
                                             line::Kind::Module},
                                            nullptr);
        if (result.outcome != line::Outcome::Sent) {
            outcome = result.outcome;
            error = result.error;
            break;
        }
        // The result lists the rates at which the trigger went out, such as "9600,19200".
        sent_at += (sent_at.empty() ? "" : ",") + std::to_string(rate);
    }
    if (outcome == line::Outcome::Sent) {
        ApplyScene(scene);
    }
    std::string fields = std::string("\"outcome\":\"") + line::NamesOf(outcome).json +
                         "\",\"rates\":[" + sent_at + "]";
    if (!error.empty()) {
        fields += ",\"reason\":" + Quoted(error);
    }
    PublishResult(waiting.topic, waiting.payload, fields);
}

bool Server::ReadBack(ModuleState& module) {
    const auto every = module.plan.read_back_ms.value_or(config_.site.gateway.read_back_ms);
    // The next read-back is scheduled before this one runs, so a read that fails still waits a
    // full period before it is tried again.
    module.next_read_back =
        every > 0 && module.answers_reads ? Clock::now() + milliseconds(every) : Time{};
    const int address = module.plan.address;
    const line::Result result =
        RunStep({bus::ModuleName(address),
                 "read back",
                 bus::Encode(bus::ReadRequest{static_cast<bus::Byte>(address),
                                              bus::function::kReadHoldingRegisters,
                                              bus::kControlRegister, kReadBackCount}),
                 plan::CommissionedBaud(module.plan),
                 {},
                 line::Kind::Module},
                &module);
    const line::Heard* answer = result.Deciding();
    if (result.outcome == line::Outcome::Answered && answer != nullptr &&
        answer->bytes.size() == 5 + 2 * kReadBackCount) {
        const std::uint16_t states =
            static_cast<std::uint16_t>(answer->bytes[5] << 8 | answer->bytes[6]);
        // All 16 bits become known, including channels that are not in use.
        module.Confirm(0xFFFF, states);
        PublishChannels(module, false);
        KeepStates();
        return true;
    }
    // A module that answers the read with something else gets no further read-backs. answers_reads
    // stays false, and StartStates then stops trying to read it.
    if (result.outcome == line::Outcome::Other) {
        module.answers_reads = false;
        module.next_read_back = Time{};
        Log(bus::ModuleName(address) + " refuses standard reads (" +
            (answer != nullptr ? answer->words : std::string("?")) + "): it is not read back");
    }
    return false;
}

// Every exchange goes through here. A Failed outcome closes the port and skips the stats. A null
// module, as for a broadcast, skips the stats too.
line::Result Server::RunStep(const line::Step& step, ModuleState* module) {
    if (trace_) {
        Log("trace: sent " + frame::ToSpacedHex(step.bytes) + " (" + step.device + ": " +
            step.command + ")");
    }
    line::Result result = exchange_->Run(step);
    if (trace_) {
        for (const line::Heard& heard : result.heard) {
            Log("trace: heard " + frame::ToSpacedHex(heard.bytes) + " (" + heard.words + ")");
        }
        Log(std::string("trace: ") + line::NamesOf(result.outcome).text);
    }
    if (result.outcome == line::Outcome::Failed) {
        PortLost(result.error);
        return result;
    }
    if (module == nullptr) {
        return result;
    }
    const bool heard = Heard(result.outcome);
    // A silent attempt adds no round trip. A heard one adds 0 when no round trip was measured.
    module->stats.Add(result.attempts, heard
                                           ? std::optional<double>(result.RoundTripMs().value_or(0))
                                           : std::nullopt);
    module->stats_changed = true;
    if (heard) {
        module->silent_in_row = 0;
        if (!module->online) {
            module->online = true;
            PublishAvailability(*module);
        }
    } else if (++module->silent_in_row >= config_.site.gateway.offline_after && module->online) {
        module->online = false;
        PublishAvailability(*module);
        Log(bus::ModuleName(module->plan.address) + " is offline: " +
            std::to_string(module->silent_in_row) + " exchanges in a row without an answer");
    }
    return result;
}

// ---- the line while idle -------------------------------------------------------------------

void Server::Listen() {
    std::vector<std::uint8_t> bytes;
    // A negative count is a port failure, and its text comes from the port.
    const int read = port_.Read(bytes, kReadChunk);
    if (read < 0) {
        PortLost(port_.Failure(read));
        return;
    }
    const auto now = std::chrono::duration_cast<bus::ReadTime>(s_.clock.Now().steady);
    // The decoder splits the bytes into frames by silence, using the clock's steady time.
    for (const bus::TimedEvent& event : decoder_.Feed(now, bytes)) {
        HeardIdle(event.event);
    }
}

// Follows another master on the line. A broadcast trigger applies its scene. A broadcast control
// write makes every state unknown, because no module confirms a broadcast. Otherwise the last
// request heard is paired with the answer that matches it.
void Server::HeardIdle(const bus::DecoderEvent& event) {
    const auto* decoded = std::get_if<bus::Decoded>(&event);
    if (trace_) {
        Log("trace: heard " +
            frame::ToSpacedHex(decoded != nullptr ? decoded->bytes
                                                  : std::get<bus::Dropped>(event).bytes) +
            (decoded != nullptr ? " (" + bus::Words(decoded->message) + ")" : " (damaged)"));
    }
    if (decoded == nullptr) {
        return;
    }
    if (const auto* write = std::get_if<bus::RegisterWrite>(&decoded->message);
        write != nullptr && write->address == 0) {
        if (bus::IsTrigger(*write)) {
            Log("another master triggered scene " + std::to_string(write->values[0]));
            ApplyScene(write->values[0]);
        } else if (bus::IsControl(*write)) { // taken by every module, confirmed by none
            for (auto& [address, module] : modules_) {
                module.Forget(0xFFFF);
                PublishChannels(module, false);
            }
        }
        return;
    }
    // Only a control write to a planned module that is answered without an exception confirms
    // states, with values[1] as the states. The pending request is dropped once any matching
    // answer is heard.
    if (heard_request_ && bus::Answers(decoded->message, decoded->bytes, heard_request_->message,
                                       heard_request_->bytes)) {
        const auto* write = std::get_if<bus::RegisterWrite>(&heard_request_->message);
        const auto module = modules_.find(bus::AddressOf(decoded->message));
        if (write != nullptr && bus::IsControl(*write) && module != modules_.end() &&
            !std::holds_alternative<bus::Exception>(decoded->message)) {
            module->second.Confirm(0xFFFF, write->values[1]);
            Log("another master switched " + bus::ModuleName(module->first) + ": " +
                bus::ChannelSummary(write->values[1], write->values[0]));
            PublishChannels(module->second, false);
            KeepStates();
        }
        heard_request_.reset();
        return;
    }
    // Any message that is not an answer replaces the pending request, so only an answer to the
    // latest request is paired.
    if (bus::RoleOf(decoded->message) != bus::Role::Answer) {
        heard_request_ = *decoded;
    }
}

// A module that stores the scene in the plan takes its on mask as confirmed. Every other module's
// states become unknown.
void Server::ApplyScene(int scene) {
    for (auto& [address, module] : modules_) {
        const auto stored = std::ranges::find_if(
            module.plan.scenes, [scene](const plan::Scene& s) { return s.number == scene; });
        if (stored != module.plan.scenes.end()) {
            module.Confirm(0xFFFF, stored->on);
        } else { // the module may hold a scene the plan does not know
            module.Forget(0xFFFF);
        }
        PublishChannels(module, false);
    }
    KeepStates();
}

// ---- the port, maintenance, the plan ------------------------------------------------------

void Server::TryOpen() {
    const Time now = Clock::now();
    if (now < next_open_) {
        return;
    }
    int com = config_.site.com;
    std::string error;
    // com 0 means the port is looked up by its device path each time, so a device that moves to
    // another COM number is still found.
    if (com == 0) {
        const auto found = tool::ComOfDevice(tool::PathFromUtf8(config_.site.port), s_.port_map);
        com = found.value_or(0);
        if (!found) {
            error = config_.site.port + " is no serial port of this machine now";
        }
    }
    if (error.empty()) {
        error = port_.Open(com, config_.site.baud);
    }
    if (!error.empty()) {
        // The error is logged only when its text changes, not on every retry.
        if (error != line_error_) {
            Log(error + "; trying again");
        }
        line_error_ = error;
        open_backoff_ = std::clamp(open_backoff_ * 2, kFirstReopen, kMostReopen);
        next_open_ = now + open_backoff_;
        return;
    }
    open_backoff_ = {};
    line_error_.clear();
    const line::ExchangeSettings settings{config_.site.baud,
                                          milliseconds(config_.site.gateway.timeout_ms),
                                          config_.site.gateway.retries, false};
    // A new Exchange is made for each opening and bound to this port. The decoder and the pending
    // request are reset, so bytes from before the opening are not paired.
    exchange_ = std::make_unique<line::Exchange>(port_, s_.clock, settings, [] { return false; });
    decoder_ = bus::TimedDecoder(bus::EndingGap(
        config_.site.baud, std::chrono::duration_cast<std::chrono::microseconds>(kIdlePoll)));
    heard_request_.reset();
    Log(port_.Name() + " is open at " + std::to_string(config_.site.baud) + " baud");
    // Every module that can be read back is read at once after each opening.
    for (auto& [address, module] : modules_) {
        const auto every = module.plan.read_back_ms.value_or(config_.site.gateway.read_back_ms);
        module.next_read_back = every > 0 && module.answers_reads ? now : Time{};
    }
}

void Server::PortLost(const std::string& why) {
    Log(why + ": every module is offline until it answers again");
    port_.Close();
    exchange_.reset();
    line_error_ = why;
    // The first retry comes 250 ms after the loss. open_backoff_ then doubles on each failure from
    // there.
    next_open_ = Clock::now() + kFirstReopen;
    for (auto& [address, module] : modules_) {
        if (module.online) {
            module.online = false;
            PublishAvailability(module);
        }
    }
}

void Server::SetMaintenance(bool on) {
    // Asking for the mode already in force changes nothing and publishes nothing.
    if (on == maintenance_) {
        return;
    }
    maintenance_ = on;
    if (on) {
        port_.Close();
        exchange_.reset();
        line_error_ = "the gateway is in maintenance";
        Log("maintenance: " + config_.site.port + " is closed for another program");
        // Requests still waiting are refused, not kept for after maintenance.
        for (const Waiting& waiting : std::exchange(waiting_, {})) {
            PublishResult(waiting.topic, waiting.payload,
                          "\"outcome\":\"refused\",\"reason\":\"the gateway went into "
                          "maintenance\"");
        }
        pulses_.clear(); // their channels are the other program's now
        PublishStatus("maintenance");
        return;
    }
    // Another program had the line: nothing of what was known is known now.
    for (auto& [address, module] : modules_) {
        module.Forget(0xFFFF);
        PublishChannels(module, false);
    }
    // Leaving maintenance lets the port be opened on the next pass, with no backoff left over.
    next_open_ = {};
    open_backoff_ = {};
    Log("maintenance is over");
    PublishStatus("online");
}

void Server::Reload() {
    // The plan file is read again. If it has errors, it is ignored and the running plan stays.
    Loaded loaded = LoadConfig(config_.plan_file, {});
    if (!loaded.config) {
        for (const std::string& error : loaded.errors) {
            Log(error);
        }
        Log("the plan has errors: the gateway keeps the plan it runs with");
        return;
    }
    Config& next = *loaded.config;
    // The command line's choices stay.
    next.site.port = config_.site.port;
    next.site.com = config_.site.com;
    next.broker = config_.broker;
    // Broker identity, base and name are kept as they were. The name also keeps the state file
    // path unchanged.
    if (next.base != config_.base || next.client_id != config_.client_id ||
        next.user != config_.user || next.password != config_.password) {
        Log("the broker's settings, prefix and name take effect when the gateway is restarted");
        next.base = config_.base;
        next.name = config_.name;
        next.client_id = config_.client_id;
        next.user = config_.user;
        next.password = config_.password;
    }
    const bool line_changed = next.site.baud != config_.site.baud;
    // Modules still in the plan keep their state, with only the plan replaced. New modules start
    // empty.
    std::map<int, ModuleState> modules;
    for (const plan::Module& module : next.site.modules) {
        ModuleState& state = modules[module.address];
        if (const auto old = modules_.find(module.address); old != modules_.end()) {
            state = std::move(old->second);
        }
        state.plan = module;
    }
    for (const auto& [address, module] : modules_) {
        if (!modules.contains(address)) {
            // An empty retained payload removes the broker's retained availability of a module no
            // longer planned.
            Publish(ModuleTopic(address) + "/available", "", true); // take the retained away
        }
    }
    modules_ = std::move(modules);
    config_ = std::move(next);
    // A changed baud closes the port. next_open_ = {} lets it reopen on the next pass at the new
    // rate.
    if (line_changed && port_.IsOpen()) {
        port_.Close();
        exchange_.reset();
        next_open_ = {};
    }
    Log("the plan is read again");
    PublishAll();
}

void Server::ExpireWaiting() {
    const Time now = Clock::now();
    const milliseconds ttl(config_.site.gateway.command_ttl_ms);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        // With a TTL of 5000 ms, a request that arrived 5000 ms ago or more is answered as failed,
        // with the last line error if there is one.
        if (now - it->at < ttl) {
            ++it;
            continue;
        }
        PublishResult(it->topic, it->payload,
                      "\"outcome\":\"failed\",\"reason\":" +
                          Quoted("the line was not available for " + std::to_string(ttl.count()) +
                                 " ms" + (line_error_.empty() ? "" : ": " + line_error_)));
        it = waiting_.erase(it);
    }
}

void Server::QueueDuePulses() {
    const Time now = Clock::now();
    for (auto it = pulses_.begin(); it != pulses_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        // A due pulse becomes an ordinary OFF request, under a ".../pulse" topic, so it is
        // gathered, expired and answered like any other request.
        waiting_.push_back({ChannelRequest{it->module, 0, Bit(it->channel)},
                            ChannelTopic(it->module, it->channel) + "/pulse", "OFF", now});
        it = pulses_.erase(it);
    }
}

void Server::WaitForBroker(Time until) {
    // The wait is rounded up to whole milliseconds and never negative. 1.2 ms left gives 2 ms, and
    // a time already past gives one pass that does not block.
    s_.mqtt.Loop(std::max(milliseconds(0), std::chrono::ceil<milliseconds>(until - Clock::now())));
}

// Gives the earliest of: pulse due times, the reopen time (only while the port is closed outside
// maintenance), and waiting expiries. The result is never earlier than now, and it is Time::max
// when none of these is pending.
Server::Time Server::NextWake() const {
    Time wake = Time::max();
    for (const Pulse& pulse : pulses_) {
        wake = std::min(wake, pulse.due);
    }
    if (!port_.IsOpen() && !maintenance_) {
        wake = std::min(wake, next_open_);
    }
    for (const Waiting& waiting : waiting_) {
        wake = std::min(wake, waiting.at + milliseconds(config_.site.gateway.command_ttl_ms));
    }
    return std::max(wake, Clock::now());
}

// ---- what is published ---------------------------------------------------------------------

void Server::PublishAll() {
    PublishStatus(maintenance_ ? "maintenance" : "online");
    for (auto& [address, module] : modules_) {
        PublishAvailability(module);
        PublishChannels(module, true);
    }
    PublishStats(true);
}

void Server::PublishStatus(const char* state) {
    Publish("status",
            std::string("{\"state\":\"") + state + "\",\"version\":\"" + kVersion +
                "\",\"plan_sha256\":\"" + config_.plan_sha256 + "\"}",
            true);
}

void Server::PublishAvailability(const ModuleState& module) {
    Publish(ModuleTopic(module.plan.address) + "/available", module.online ? "online" : "offline",
            true);
}

// published_ holds the masks last published per module. A channel goes out when it became known or
// unknown, or when its known state changed. A channel unknown both times is not sent again, unless
// all is set.
void Server::PublishChannels(ModuleState& module, bool all) {
    const int address = module.plan.address;
    auto& [known, states] = published_[address];
    for (int channel = 1; channel <= plan::kChannels; ++channel) {
        const std::uint16_t bit = Bit(channel);
        if ((module.plan.channels & bit) == 0) {
            continue;
        }
        const bool changed = (known & bit) != (module.known & bit) ||
                             ((module.known & bit) != 0 && (states & bit) != (module.states & bit));
        if (all || changed) {
            Publish(ChannelTopic(address, channel), module.StateText(channel), true);
        }
    }
    known = module.known;
    states = module.states;
}

void Server::PublishStats(bool all) {
    const Time now = Clock::now();
    // all forces a publish of every module's stats, whether or not they changed.
    if (!all && now - stats_published_ < kStatsPeriod) {
        return;
    }
    stats_published_ = now;
    for (auto& [address, module] : modules_) {
        if (all || module.stats_changed) {
            Publish(ModuleTopic(address) + "/stats", module.stats.Json(), true);
            module.stats_changed = false;
        }
    }
}

void Server::PublishResult(const std::string& topic, const std::string& payload,
                           const std::string& fields) {
    // Results are not retained. They echo the request's topic and payload, so the sender can match
    // a result to its message.
    Publish("result",
            "{\"topic\":" + Quoted(topic) + ",\"payload\":" + Quoted(payload) + "," + fields + "}",
            false);
}

void Server::Publish(const std::string& below, const std::string& payload, bool retain) {
    s_.mqtt.Publish(config_.base + "/" + below, payload, retain);
}

void Server::KeepStates() {
    // The state file is written only when some module starts from its last states.
    const bool wanted = std::ranges::any_of(modules_, [](const auto& entry) {
        return entry.second.plan.StartPolicy() == plan::Start::Last;
    });
    if (!wanted) {
        return;
    }
    for (const auto& [address, module] : modules_) {
        KeptStates& kept = kept_[address]; // what was not confirmed since stays as it was kept
        // Confirmed bits overwrite the kept ones, and the rest stay as kept. With kept states 0b11
        // and module known 0b01 with states 0b00, the kept states become 0b10. kept.known only
        // ever grows.
        kept.states = static_cast<std::uint16_t>((kept.states & ~module.known) |
                                                 (module.states & module.known));
        kept.known |= module.known;
    }
    if (!WriteStateFile(state_file_, kept_)) {
        Log("cannot write " + tool::Utf8FromPath(state_file_));
    }
}

void Server::Log(const std::string& text) {
    // Every line goes through the error log, prefixed with the program's name.
    s_.log.Error("relay-gateway: " + text);
}

} // namespace gateway
