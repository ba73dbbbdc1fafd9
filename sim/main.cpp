// relay-bus-sim: relay modules and a wall switch on a pseudo-terminal, for trying the console
// without hardware. See sim/bus.h for what the devices answer.

#include "bus/decoder.h"
#include "platform/portmap/portmap.h"
#include "sim/bus.h"
#include "sim/options.h"
#include "sim/pty_line.h"
#include "sim/tap_line.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A frame in progress is given up after this long without a byte.
constexpr int kQuietGapMs = 50;

volatile sig_atomic_t stop_requested = 0;

void OnStopSignal(int) {
    stop_requested = 1;
}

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
    void Copy(std::span<const unsigned char> bytes) {
        if (!line_) {
            return;
        }
        const std::size_t dropped = line_->Copy(bytes);
        if (dropped > 0 && !quiet_) {
            std::printf("tap: %zu bytes dropped (its reader does not keep up)\n", dropped);
        }
    }

  private:
    std::unique_ptr<sim::TapLine> line_;
    bool quiet_;
};

void Show(const std::vector<bus::DecoderEvent>& events, sim::Bus& bus, sim::PtyLine& line, Tap& tap,
          bool quiet) {
    for (const bus::DecoderEvent& event : events) {
        const sim::Reply reply = bus.Handle(event);
        if (!quiet) {
            for (const std::string& text : reply.lines) {
                std::printf("%s\n", text.c_str());
            }
        }
        if (reply.answer.empty()) {
            continue;
        }
        // On the tap first: a listener hears the answer no later than the console does.
        tap.Copy(reply.answer);
        if (!line.Write(reply.answer)) {
            std::fprintf(stderr, "relay-bus-sim: an answer could not be written: %s\n",
                         std::strerror(errno));
        }
    }
    std::fflush(stdout);
}

// Serves the line until SIGINT or SIGTERM. The two signals stay blocked except inside ppoll, so
// one that arrives between two waits is not lost.
int Serve(const sim::Options& options) {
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
    signal(SIGPIPE, SIG_IGN);

    sim::PtyLine line;
    auto made = sim::ComLink::Create(portmap::DefaultRoots().links, options.com, line.slave_path());
    if (const auto* error = std::get_if<std::string>(&made)) {
        std::fprintf(stderr, "relay-bus-sim: %s\n", error->c_str());
        return 1;
    }
    const sim::ComLink& link = std::get<sim::ComLink>(made);
    std::printf("relay-bus-sim: COM%d -> %s\n", link.com(), line.slave_path().c_str());

    std::unique_ptr<sim::TapLine> tap_line;
    std::optional<sim::ComLink> tap_link;
    if (options.tap) {
        tap_line = std::make_unique<sim::TapLine>();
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
    std::fflush(stdout);

    bus::Decoder decoder;
    const frame::Byte switches[] = {options.switch_address};
    sim::Bus bus(sim::DevicesAt(options.modules, switches));
    std::vector<unsigned char> chunk(4096);
    while (stop_requested == 0) {
        const timespec gap{0, kQuietGapMs * 1000L * 1000L};
        pollfd pfd{line.master(), POLLIN, 0};
        const int ready = ppoll(&pfd, 1, decoder.Pending() ? &gap : nullptr, &wait_mask);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "relay-bus-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready == 0) {
            Show(decoder.Flush(), bus, line, tap, options.quiet);
            continue;
        }
        const ssize_t n = read(line.master(), chunk.data(), chunk.size());
        if (n > 0) {
            const auto bytes = std::span(chunk).first(static_cast<std::size_t>(n));
            tap.Copy(bytes);
            Show(decoder.Feed(bytes), bus, line, tap, options.quiet);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "relay-bus-sim: read: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const sim::ParsedOptions parsed = sim::ParseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "relay-bus-sim: %s\n%s", parsed.error.c_str(), sim::kUsage);
        return 2;
    }
    if (parsed.options->help) {
        std::printf("%s", sim::kUsage);
        return 0;
    }
    if (parsed.options->list_ports) {
        return ListPorts();
    }
    try {
        return Serve(*parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "relay-bus-sim: %s\n", e.what());
        return 1;
    }
}
