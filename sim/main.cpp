// relay-bus-sim: relay modules and wall switches on a pseudo-terminal, for trying the console
// without hardware. See sim/bus.h for what the devices answer.

#include "platform/portmap/portmap.h"
#include "sim/bus.h"
#include "sim/foreign_file.h"
#include "sim/line_rate.h"
#include "sim/open_watch.h"
#include "sim/options.h"
#include "sim/plan_devices.h"
#include "sim/pty_line.h"
#include "sim/schedule.h"
#include "sim/tap_line.h"
#include "sim/wire.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The only thing OnStopSignal touches: volatile sig_atomic_t is the type a signal handler may
// write. Serve's loop tests it after each ppoll.
volatile sig_atomic_t stop_requested = 0;

void OnStopSignal(int) {
    stop_requested = 1;
}

// Prints one line per entry the port map reads from its default roots, the entry's data and then
// its device, and returns 0 even when there are none.
int ListPorts() {
    for (const portmap::Entry& entry : portmap::ReadPortMap(portmap::DefaultRoots())) {
        std::printf("%s %s\n", entry.data.c_str(), entry.device.c_str());
    }
    return 0;
}

// The tap, when there is one (`line` null: none): a copy of the bus for a listener.
class Tap {
  public:
    Tap(std::unique_ptr<sim::TapLine> line, bool quiet) : line_(std::move(line)), quiet_(quiet) {}
    // Passes `bytes` to the tap line with the rate they crossed at, and does nothing without a
    // tap. Bytes that TapLine::Copy reports as dropped are announced unless quiet, never sent
    // again.
    void Copy(std::span<const unsigned char> bytes, unsigned rate) {
        if (!line_) {
            return;
        }
        const std::size_t dropped = line_->Copy(bytes, rate);
        if (dropped > 0 && !quiet_) {
            std::printf("tap: %zu bytes dropped (its reader does not keep up)\n", dropped);
        }
    }

  private:
    std::unique_ptr<sim::TapLine> line_;
    bool quiet_;
};

// Carries out one round of wire events in order. Line prints its text unless quiet, and Heard goes
// only to the tap. Answered and Foreign go to the tap and then out through the pseudo-terminal.
void Perform(const std::vector<sim::WireEvent>& events, sim::PtyLine& line, Tap& tap, bool quiet) {
    for (const sim::WireEvent& event : events) {
        switch (event.kind) {
        case sim::WireEvent::Kind::Line:
            if (!quiet) {
                std::printf("%s\n", event.text.c_str());
            }
            break;
        case sim::WireEvent::Kind::Heard:
            tap.Copy(event.bytes, event.rate);
            break;
        case sim::WireEvent::Kind::Answered:
        case sim::WireEvent::Kind::Foreign:
            // On the tap first: a listener hears the bytes no later than the console does.
            tap.Copy(event.bytes, event.rate);
            // A failed write is reported, but the other events still run and serving goes on.
            if (!line.Write(event.bytes)) {
                std::fprintf(stderr, "relay-bus-sim: %s could not be written: %s\n",
                             event.kind == sim::WireEvent::Kind::Foreign ? "a foreign frame"
                                                                         : "an answer",
                             std::strerror(errno));
            }
            break;
        }
    }
    // One flush per round, so the monitor lines come out as events happen even when stdout is a
    // pipe and fully buffered.
    std::fflush(stdout);
}

// Either time may be missing: 5 ms and nullopt give 5 ms, and two nullopts give nullopt, which
// WaitUntil turns into waiting for a byte only.
std::optional<sim::Time> Earliest(std::optional<sim::Time> a, std::optional<sim::Time> b) {
    return a && b ? std::min(*a, *b) : a ? a : b;
}

// How long ppoll may wait for `due`; null: until a byte comes.
const timespec* WaitUntil(const std::optional<sim::Time>& due, timespec& storage) {
    if (!due) {
        return nullptr;
    }
    // A due time already past is clamped to zero, so ppoll returns at once. The rest is rounded up
    // to whole nanoseconds and split: 1.5 s left gives tv_sec 1 and tv_nsec 500000000.
    const auto left =
        std::max(std::chrono::nanoseconds(0),
                 std::chrono::ceil<std::chrono::nanoseconds>(*due - sim::Clock::now()));
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    storage.tv_sec = static_cast<time_t>(seconds.count());
    storage.tv_nsec = static_cast<long>((left - seconds).count());
    return &storage;
}

// The devices to simulate: the command line's, or the plan's. nullopt after saying why there are
// none, as for a bad command line.
std::optional<std::vector<sim::DeviceSpec>> Devices(const sim::Options& options) {
    // Without --plan, ParseOptions has already checked --silent and --flip against these devices.
    if (!options.plan) {
        return sim::DevicesAt(options.modules, options.switches);
    }
    sim::PlanDevices planned = sim::ReadPlanDevices(*options.plan);
    for (const std::string& error : planned.errors) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!planned.errors.empty()) {
        return std::nullopt;
    }
    // The plan's devices are known only now, so the checks ParseOptions skipped for --plan run
    // here. The first error found wins, and --silent is checked before --flip.
    std::string error = sim::SilentWithoutDevice(options.silent, planned.devices);
    if (error.empty()) {
        error = sim::FlipWithoutModule(options.flips, planned.devices);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "relay-bus-sim: %s\n%s", error.c_str(), sim::kUsage);
        return std::nullopt;
    }
    return planned.devices;
}

// The frames of --foreign and the flips of --flip. nullopt after saying what is wrong with the
// file, as for a bad command line.
std::optional<sim::Schedule> TimedActions(const sim::Options& options) {
    // Without --foreign, the schedule holds only the flips.
    std::vector<sim::ForeignFrame> frames;
    if (options.foreign) {
        sim::ForeignFile file = sim::ReadForeignFile(*options.foreign);
        for (const std::string& error : file.errors) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        // One bad line rejects the whole file: none of its frames are used.
        if (!file.errors.empty()) {
            return std::nullopt;
        }
        frames = std::move(file.frames);
    }
    return sim::Schedule(std::move(frames), options.flips);
}

// Hands what `schedule` has due by `now` to the wire and the devices.
void RunDue(sim::Schedule& schedule, sim::Time now, sim::Wire& wire, sim::Bus& bus,
            const sim::PtyLine& line, std::vector<sim::WireEvent>& events) {
    // A foreign frame goes to the wire with its due time, and the wire decides when it crosses. A
    // flip changes the bus at once, and only its report line joins `events`.
    for (sim::TimedAction& action : schedule.TakeDue(now)) {
        if (auto* frame = std::get_if<sim::ForeignFrame>(&action.what)) {
            // At the rate the line runs at now, the client's.
            wire.SendForeign(action.due, std::move(frame->bytes),
                             sim::ClientRate(line.master()).value_or(0));
        } else {
            const auto& flip = std::get<sim::ChannelFlip>(action.what);
            events.push_back(
                {sim::WireEvent::Kind::Line, bus.Flip(flip.address, flip.channel), {}, 0});
        }
    }
}

// Serves the line until SIGINT or SIGTERM. The two signals stay blocked except inside ppoll, so
// one that arrives between two waits is not lost.
int Serve(const sim::Options& options, const std::vector<sim::DeviceSpec>& devices,
          sim::Schedule& schedule) {
    // wait_mask is the mask from before this call, minus SIGINT and SIGTERM. Outside ppoll both
    // stay blocked, and a signal raised during a round ends the next ppoll with EINTR.
    sigset_t stop_signals;
    sigset_t wait_mask;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
    sigdelset(&wait_mask, SIGINT);
    sigdelset(&wait_mask, SIGTERM);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writes to a side nobody reads then fail with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    sim::PtyLine line;
    // The schedule's times count from the first open of the port, watched from before the port
    // is linked so that none is missed.
    std::unique_ptr<sim::OpenWatch> watch;
    // With nothing scheduled, no watch is made and the schedule is never started.
    if (!schedule.Empty()) {
        try {
            watch = std::make_unique<sim::OpenWatch>(line.slave_path());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "relay-bus-sim: %s; --foreign and --flip count from the start\n",
                         e.what());
            // Without a watch, the schedule starts now, so its times count from launch.
            schedule.Start(sim::Clock::now());
        }
    }
    // `link` lives until Serve returns; ComLink's destructor then removes the symlink if it still
    // points at this line.
    auto made = sim::ComLink::Create(portmap::DefaultRoots().links, options.com, line.slave_path());
    if (const auto* error = std::get_if<std::string>(&made)) {
        std::fprintf(stderr, "relay-bus-sim: %s\n", error->c_str());
        return 1;
    }
    const sim::ComLink& link = std::get<sim::ComLink>(made);
    std::printf("relay-bus-sim: COM%d -> %s\n", link.com(), line.slave_path().c_str());

    // tap_link is kept here only so its symlink lasts as long as Serve; tap_line itself moves into
    // Tap.
    std::unique_ptr<sim::TapLine> tap_line;
    std::optional<sim::ComLink> tap_link;
    if (options.tap) {
        tap_line = std::make_unique<sim::TapLine>();
        // --com applies only to the main line; the tap takes the first free COM number.
        auto tap_made = sim::ComLink::Create(portmap::DefaultRoots().links, std::nullopt,
                                             tap_line->SlavePath());
        if (const auto* error = std::get_if<std::string>(&tap_made)) {
            std::fprintf(stderr, "relay-bus-sim: tap: %s\n", error->c_str());
            return 1;
        }
        tap_link.emplace(std::move(std::get<sim::ComLink>(tap_made)));
        std::printf("relay-bus-sim: tap COM%d -> %s\n", tap_link->com(),
                    tap_line->SlavePath().c_str());
    }
    Tap tap(std::move(tap_line), options.quiet);
    // Flushes so the port lines appear before the first wait, which may be endless.
    std::fflush(stdout);

    sim::Bus bus(devices, {.silent = options.silent,
                           .drop_percent = options.drop_percent,
                           .seed = options.seed,
                           .modbus_reads = options.modbus_reads,
                           .rates = options.rates});
    sim::Wire wire(bus, {.paced = options.paced, .answer_delay = options.answer_delay});
    // One read takes at most 4096 bytes; anything beyond that stays readable and is read in the
    // next rounds.
    std::vector<unsigned char> chunk(4096);
    while (stop_requested == 0) {
        timespec timeout{};
        // The second entry is polled only when there is a watch (nfds 2), so its fd of -1 is used
        // only when that count is 1.
        std::array<pollfd, 2> pfds{
            {{line.master(), POLLIN, 0}, {watch ? watch->fd() : -1, POLLIN, 0}}};
        const int ready =
            ppoll(pfds.data(), watch ? 2 : 1,
                  WaitUntil(Earliest(wire.NextDue(), schedule.NextDue()), timeout), &wait_mask);
        // EINTR is how a stop signal ends the wait; continue lets the loop condition see
        // stop_requested.
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "relay-bus-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        // One `now` serves the whole round, so the open, the bytes read and the due actions all
        // use the same time.
        const sim::Time now = sim::Clock::now();
        std::vector<sim::WireEvent> events;
        // Opened reads the watch's events. Once it is true, the schedule starts and the watch is
        // dropped, so its fd is no longer polled.
        if (watch && (pfds[1].revents & POLLIN) != 0 && watch->Opened()) {
            schedule.Start(now);
            watch.reset();
            events.push_back({sim::WireEvent::Kind::Line,
                              "port opened: the times of --foreign and --flip count from now",
                              {},
                              0});
        }
        // Any revents, POLLHUP or POLLERR included, leads to a read. EAGAIN from the nonblocking
        // master only means there was nothing to read.
        if (pfds[0].revents != 0) {
            const ssize_t n = read(line.master(), chunk.data(), chunk.size());
            if (n > 0) {
                // The client's rate now is the rate these bytes were sent at.
                wire.Receive(now, std::span(chunk).first(static_cast<std::size_t>(n)),
                             sim::ClientRate(line.master()).value_or(0));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "relay-bus-sim: read: %s\n", std::strerror(errno));
                return 1;
            }
        }
        // Received bytes and due actions reach the wire before Advance(now) collects what the wire
        // has due now. The collected events are then carried out in one batch.
        RunDue(schedule, now, wire, bus, line, events);
        std::ranges::move(wire.Advance(now), std::back_inserter(events));
        Perform(events, line, tap, options.quiet);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // When argc is 0, args is empty; otherwise the program name is skipped.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const sim::ParsedOptions parsed = sim::ParseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "relay-bus-sim: %s\n%s", parsed.error.c_str(), sim::kUsage);
        // The exit codes are 2 for a bad command line, plan or --foreign file, 1 for a failure
        // while serving, and 0 otherwise.
        return 2;
    }
    if (parsed.options->help) {
        std::printf("%s", sim::kUsage);
        return 0;
    }
    // --help is checked first; --list-ports exits before any devices or frames are read.
    if (parsed.options->list_ports) {
        return ListPorts();
    }
    const auto devices = Devices(*parsed.options);
    if (!devices) {
        return 2;
    }
    auto schedule = TimedActions(*parsed.options);
    if (!schedule) {
        return 2;
    }
    // Exceptions from Serve, such as those PtyLine and OpenWatch throw on system errors, become
    // exit code 1 here.
    try {
        return Serve(*parsed.options, *devices, *schedule);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "relay-bus-sim: %s\n", e.what());
        return 1;
    }
}
