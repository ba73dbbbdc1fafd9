#pragma once
// What the system knows of the device behind a COM port besides its number (on Windows,
// SetupAPI's friendly name, manufacturer and hardware id), shown as the port item's hint. The
// items and their order still come from the port map alone.

#include "serial/port_map_source.h"

#include <map>
#include <string>

namespace serial {

struct PortDetails {
    std::string friendly_name; // "USB-SERIAL CH340 (COM7)"
    std::string manufacturer;  // "wch.cn"
    std::string hardware_id;   // the device's first, most specific id: "USB\VID_1A86&PID_7523"
};

class PortDetailsSource {
  public:
    virtual ~PortDetailsSource() = default;
    // The details of every port the system can describe, by port name ("COM7").
    virtual std::map<std::string, PortDetails> Read() = 0;
};

// The hint for a port: what is known of it, joined by ", ".
std::string PortHint(const PortDetails& details);

// A port map whose values take their hint from `details` where it describes the port that the
// value's data names; other values keep the map's own hint. Read afresh with the map.
class DetailedPortMap final : public PortMapSource {
  public:
    DetailedPortMap(PortMapSource& map, PortDetailsSource& details)
        : map_(map), details_(details) {}
    std::optional<std::vector<PortMapValue>> ReadValues() override;

  private:
    PortMapSource& map_;
    PortDetailsSource& details_;
};

} // namespace serial
