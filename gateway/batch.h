#pragma once
// Channel requests for one module that wait at the same time, made one control frame (it
// carries all sixteen states): applied in the order they came, the latest for a channel wins,
// and a request that would put both channels of an interlock on is refused and changes nothing.

#include "gateway/request.h"
#include "plan/site_plan.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gateway {

enum class Verdict {
    Sent,       // in the frame
    Superseded, // every channel it names is named again by a later request of the frame
    Refused,    // it would break an interlock
};

struct Judged {
    Verdict verdict = Verdict::Sent;
    std::string reason; // for Superseded and Refused
};

struct Batch {
    std::uint16_t states = 0;      // the frame's states
    std::uint16_t switched_on = 0; // channels that a request in the frame asks on
    std::vector<Judged> judged;    // one per request, in their order
    bool Sends() const;
};

// `states`: the module's states before the requests (known or filled in).
Batch Coalesce(std::uint16_t states, const plan::Module& module,
               std::span<const ChannelRequest> requests);

} // namespace gateway
