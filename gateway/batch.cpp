/*
 * Turns the requests waiting for one module into one frame's states and a verdict for each. A
 * first pass applies the requests in order, refuses any that would turn on both channels of an
 * interlock, and records which request last named each channel. A second pass marks every request
 * that last names no channel as superseded, and gathers the channels that the winning requests
 * switch on.
 */
#include "gateway/batch.h"

#include "gateway/module_state.h"
#include "plan/values.h"

#include <algorithm>
#include <array>

namespace gateway {

bool Batch::Sends() const {
    // False for an empty batch, and for one where every request was superseded or refused.
    return std::ranges::any_of(judged, [](const Judged& j) { return j.verdict == Verdict::Sent; });
}

Batch Coalesce(std::uint16_t states, const plan::Module& module,
               std::span<const ChannelRequest> requests) {
    Batch batch;
    batch.judged.resize(requests.size());
    // 0 means no request named the channel; refused requests never write here, so they cannot
    // supersede anything.
    std::array<int, plan::kChannels> last_by{}; // the request that last named a channel, from 1
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ChannelRequest& request = requests[i];
        // Off is cleared before on is set, so a request that names a channel in both turns it on.
        const auto trial = static_cast<std::uint16_t>((states & ~request.off) | request.on);
        for (const auto& [a, b] : module.interlocks) {
            const std::uint16_t pair = Bit(a) | Bit(b);
            if ((trial & pair) == pair && (request.on & pair) != 0) {
                // This is the partner that was already on: with interlock (1,2), channel 1 on and
                // a request for 2 alone, other is 1, which gives "channel 1 is on, and is
                // interlocked with channel 2".
                const int other = (request.on & Bit(a)) != 0 && (request.on & Bit(b)) == 0 ? b : a;
                batch.judged[i] = {Verdict::Refused,
                                   (request.on & pair) == pair
                                       ? "channels " + std::to_string(a) + " and " +
                                             std::to_string(b) +
                                             " are interlocked: never on together"
                                       : "channel " + std::to_string(other) +
                                             " is on, and is interlocked with channel " +
                                             std::to_string(other == a ? b : a)};
                break;
            }
        }
        if (batch.judged[i].verdict == Verdict::Refused) {
            continue;
        }
        states = trial;
        for (int channel = 1; channel <= plan::kChannels; ++channel) {
            if (((request.on | request.off) & Bit(channel)) != 0) {
                last_by[static_cast<std::size_t>(channel - 1)] = static_cast<int>(i) + 1;
            }
        }
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (batch.judged[i].verdict == Verdict::Refused) {
            continue;
        }
        bool wins = false;
        for (int channel = 1; channel <= plan::kChannels; ++channel) {
            if (last_by[static_cast<std::size_t>(channel - 1)] == static_cast<int>(i) + 1) {
                wins = true;
                if ((requests[i].on & Bit(channel)) != 0) {
                    batch.switched_on |= Bit(channel);
                }
            }
        }
        // This also holds for a request that names no channel at all.
        if (!wins) {
            batch.judged[i] = {Verdict::Superseded,
                               "superseded: a later command for the same channels came before "
                               "the frame went out"};
        }
    }
    batch.states = states;
    return batch;
}

} // namespace gateway
