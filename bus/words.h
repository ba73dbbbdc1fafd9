#pragma once
// What a frame says, in words: one line per frame for people watching the line.
//
//   control: on 1 3, enabled 1-16
//   set scene 1: on 1 3, enabled 1-16 / delete scene 2 / clear scene 2 / trigger scene 1
//   set module-id 3 / power on status: on 1 3 / set baud 9600 (module) / set input: rocker switch
//   Enter Settings / Exit Setup / Read Settings / Clear Settings / Set ID 5 /
//   Set baud 9600 (switch) / Write Settings: key 1 -> module 2 channel 3, ... (all eight keys) /
//   Read Settings answer: key 1 -> ...
//   read holding registers 0x006B-0x006D (3) / read holding registers response: 0x022B 0x0000 ...
//   write coil 0x00AC: on / write register 0x0001: 0x0003 / write coils 0x0013-0x001C (10): CD 01
//   write registers 0x0010-0x0011 (2): 0x000A 0x0102 / write registers response: 0x0010-0x0011 (2)
//   exception to read holding registers: 02 illegal data address

#include "bus/message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace bus {

std::string Words(const Message& message);

// How the programs name a device: "module 3", "switch 5".
std::string ModuleName(int address);
std::string SwitchName(int address);

// The channels whose bits are set, ascending, runs of three or more as a range:
// 0x0005 -> "1 3", 0x800F -> "1-4 16", 0 -> "none".
std::string ChannelList(std::uint16_t mask);

// "on 5 16, enabled 1"
std::string ChannelSummary(std::uint16_t states, std::uint16_t enables);

// Baud index 0..4 -> "9600" .. "115200".
std::optional<std::string> BaudName(std::uint8_t index);

// Input index 0..2 -> "reset switch", "rocker switch", "report data".
std::optional<std::string> InputName(std::uint8_t index);

// "key 1 -> module 2 channel 3", "key 3 -> scene 1", "key 5 -> disabled", "key 6 -> module 2,
// disabled": module 0 is "scene" on the console's list, channel 0 its "Disabled".
std::string KeyText(std::size_t key, Byte module, Byte channel);

} // namespace bus
