#pragma once
// The gateway's line thread: one queue in front of the exchange, the state model and everything
// published about it. Requests from the broker wait here; channel requests for one module that
// wait together go out as one control frame; read-backs only when no request waits; while idle
// the line is read, so that what another master does is seen. Nothing is written to a module
// unless a request asks it: not at start, not after the port or the broker came back.

#include "bus/timed_decoder.h"
#include "gateway/config.h"
#include "gateway/inbox.h"
#include "gateway/module_state.h"
#include "gateway/mqtt_client.h"
#include "gateway/request.h"
#include "gateway/state_file.h"
#include "line/exchange.h"
#include "serial/pcomm.h"
#include "serial/port_map_source.h"
#include "tool/clock.h"
#include "tool/output.h"
#include "tool/port.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace gateway {

// What the process hands the server besides its configuration.
struct Surroundings {
    MqttClient& mqtt;
    Inbox& inbox;
    serial::Pcomm& pcomm;
    serial::PortMapSource& port_map;
    tool::Clock& clock;
    tool::Output& log;
    std::function<bool()> stop_requested;
    std::function<bool()> reload_requested; // SIGHUP since the last call
};

class Server {
  public:
    Server(Config config, Surroundings surroundings);

    // Serves until a stop request; then publishes the status "offline". The exit status.
    int Run();

  private:
    using Time = std::chrono::steady_clock::time_point;

    struct Waiting {
        Request request;
        std::string topic; // below the base, as it came
        std::string payload;
        Time at;
    };
    struct Pulse {
        int module = 0;
        int channel = 0;
        Time due;
    };

    void Accept(const Message& message);
    void ServeWaiting();
    void SwitchModule(int address);
    void TriggerScene(const Waiting& waiting);
    bool ReadBack(ModuleState& module);
    line::Result RunStep(const line::Step& step, ModuleState* module);
    std::optional<std::uint16_t> StartStates(ModuleState& module, std::string& from);

    void Listen();
    void HeardIdle(const bus::DecoderEvent& event);
    void ApplyScene(int scene);

    void TryOpen();
    void PortLost(const std::string& why);
    void SetMaintenance(bool on);
    void Reload();
    void ExpireWaiting();
    void QueueDuePulses();
    Time NextWake() const;
    // Serves the broker's connection until `until` (at least once): the line's idle wait.
    void WaitForBroker(Time until);

    void PublishAll();
    void PublishStatus(const char* state);
    void PublishAvailability(const ModuleState& module);
    void PublishChannels(ModuleState& module, bool all);
    void PublishStats(bool all);
    void PublishResult(const std::string& topic, const std::string& payload,
                       const std::string& fields);
    void Publish(const std::string& below, const std::string& payload, bool retain);
    void KeepStates();
    void Log(const std::string& text);

    Config config_;
    Surroundings s_;
    std::map<int, ModuleState> modules_;                               // by address
    std::map<int, std::pair<std::uint16_t, std::uint16_t>> published_; // known, states
    std::map<int, KeptStates> kept_;
    std::filesystem::path state_file_;
    tool::Port port_;
    std::unique_ptr<line::Exchange> exchange_;
    bus::TimedDecoder decoder_;
    std::optional<bus::Decoded> heard_request_; // another master's, waiting for its answer
    std::deque<Waiting> waiting_;
    std::vector<Pulse> pulses_;
    bool maintenance_ = false;
    bool trace_ = false;
    std::string line_error_; // why the port is closed
    Time next_open_{};
    std::chrono::milliseconds open_backoff_{};
    Time stats_published_{};
};

} // namespace gateway
