/*
 * Tries each rate in frame::kDeviceBaudRates on the open port and listens at each for up to
 * kListenPerRate, feeding every read into a fresh bus::Decoder whose events are counted as good or
 * damaged frames. The first rate that has at least two good frames, and more good than damaged, is
 * returned along with every non-empty read made at it. Both ways out clear the status line.
 */
#include "monitor/rate_search.h"

#include "bus/decoder.h"
#include "frame/device_baud_rates.h"
#include "monitor/run.h"

#include <string>

namespace monitor {
namespace {

constexpr int kGoodFramesNeeded = 2;

} // namespace

std::optional<RateFound> SearchRate(tool::Port& port, tool::Clock& clock, tool::Output& output,
                                    const std::function<bool()>& stop_requested, int& failure) {
    for (const char* name : frame::kDeviceBaudRates) {
        const unsigned baud = static_cast<unsigned>(std::stoul(name));
        // A rate the adapter refuses is skipped without listening. A port that takes none of the
        // rates therefore returns nothing without waiting at all.
        if (!port.SetRate(baud).empty()) {
            continue; // this adapter cannot run at it
        }
        output.Status("listening for the line's rate: " + std::string(name) + " baud");
        std::vector<std::uint8_t> bytes;
        // What waited was read at the rate before.
        if (const int got = port.Read(bytes, kReadBuffer); got < 0) {
            failure = got;
            return std::nullopt;
        }
        RateFound found{baud, {}};
        bus::Decoder decoder;
        int good = 0;
        int damaged = 0;
        const auto until = clock.Now().steady + kListenPerRate;
        while (clock.Now().steady < until && !stop_requested()) {
            bytes.clear();
            if (const int got = port.Read(bytes, kReadBuffer); got < 0) {
                failure = got;
                return std::nullopt;
            }
            if (!bytes.empty()) {
                for (const bus::DecoderEvent& event : decoder.Feed(bytes)) {
                    (std::holds_alternative<bus::Decoded>(event) ? good : damaged) += 1;
                }
                found.reads.push_back({clock.Now(), bytes});
            }
            // The test runs after every read. With 3 good and 2 damaged the rate passes at once,
            // while 2 good and 2 damaged keeps listening.
            if (good >= kGoodFramesNeeded && good > damaged) {
                output.Status("");
                return found;
            }
            clock.Sleep(kPollPeriod);
        }
        // A stop ends the whole search rather than moving on to the next rate; `failure` is left
        // untouched.
        if (stop_requested()) {
            break;
        }
    }
    output.Status("");
    return std::nullopt;
}

} // namespace monitor
