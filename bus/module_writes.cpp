/*
 * Sorts function 16 register writes into a control frame, a scene operation or a scene trigger by
 * first register, value count and last value, and builds the matching write response.
 */
#include "bus/module_writes.h"

namespace bus {

bool IsControl(const RegisterWrite& w) {
    return w.first == kControlRegister && w.values.size() == 3 &&
           w.values[2] == frame::kTrailerWord;
}

bool IsSceneOperation(const RegisterWrite& w) {
    return w.first == kSceneRegister && w.values.size() == 4 && w.values[3] == frame::kTrailerWord;
}

bool IsTrigger(const RegisterWrite& w) {
    // A trigger ends in the value 1 rather than the trailer word the other two shapes end with.
    return w.first == kTriggerRegister && w.values.size() == 2 && w.values[1] == 1;
}

WriteResponse ResponseTo(const RegisterWrite& w) {
    return {w.address, function::kWriteMultipleRegisters, w.first,
            static_cast<std::uint16_t>(w.values.size())};
}

} // namespace bus
