// How far the rate a driver applied may be from the one asked for. USB adapters round to what
// their clock divides into; past 2% the bits drift out of step within a character.
#pragma once

namespace pcomm {

constexpr bool RateWithinTolerance(unsigned long requested, unsigned long applied) {
    const unsigned long difference =
        requested > applied ? requested - applied : applied - requested;
    return difference * 50 <= requested;
}

} // namespace pcomm
