/*
 * Finds which COM port a device path reaches by listing the port map's ports and comparing each
 * port's device file with the path by file identity.
 */
#include "tool/com_of_device.h"

#include "serial/port_list.h"
#include "tool/same_file.h"
#include "tool/utf8_path.h"

#include <vector>

namespace tool {

std::optional<int> ComOfDevice(const std::filesystem::path& path, serial::PortMapSource& port_map) {
    std::vector<serial::ComPort> ports;
    serial::ListComPorts(ports, port_map);
    for (const serial::ComPort& port : ports) {
        // Ports with no device are skipped, and the first port in list order that matches wins.
        if (!port.device.empty() && SameFile(path, PathFromUtf8(port.device))) {
            return port.number;
        }
    }
    return std::nullopt;
}

} // namespace tool
