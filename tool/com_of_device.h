#pragma once
// Which COM port of the port map a device path reaches ("/dev/serial/by-id/usb-..." is the
// adapter's ttyUSB0, whatever number it got this time), compared by the file's identity.

#include "serial/port_map_source.h"

#include <filesystem>
#include <optional>

namespace tool {

std::optional<int> ComOfDevice(const std::filesystem::path& path, serial::PortMapSource& port_map);

} // namespace tool
