#pragma once
// What the reads that find a device (ReadSettingsStep, ReadRegistersStep) bring back, taken
// from the answer that decided the step: a switch's key map, a module's enables and states.

#include "line/result.h"
#include "plan/site_plan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ctl {

// Nothing when the step was not answered with the switch's Read Settings answer.
std::optional<plan::Keys> KeysRead(const line::Result& result);

struct ChannelsRead {
    std::uint16_t enables = 0;
    std::uint16_t states = 0;
};
// Nothing when the step was not answered with a read response of the three registers.
std::optional<ChannelsRead> ChannelsReadOf(const line::Result& result);

// "enabled all, on 1,3"
std::string ChannelsText(const ChannelsRead& read);

} // namespace ctl
