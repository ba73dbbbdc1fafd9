/*
 * Overlays a PortMapSource's values with device details. Each value's port name looks up the
 * details read on the same call, and a non-empty hint replaces the value's device text.
 */
#include "serial/port_details.h"

#include "serial/port_list.h"

namespace serial {

std::string PortHint(const PortDetails& details) {
    // Empty fields are skipped, so {"", "wch.cn", "USB\VID_1A86"} gives "wch.cn, USB\VID_1A86".
    std::string hint;
    for (const std::string* part :
         {&details.friendly_name, &details.manufacturer, &details.hardware_id}) {
        if (!part->empty()) {
            hint += (hint.empty() ? "" : ", ") + *part;
        }
    }
    return hint;
}

std::optional<std::vector<PortMapValue>> DetailedPortMap::ReadValues() {
    auto values = map_.ReadValues();
    if (!values) {
        return values;
    }
    std::map<std::string, PortDetails> known;
    for (auto& [port, details] : details_.Read()) {
        // Keys are upper-cased so that they compare with PortNameOf, which upper-cases too.
        known.emplace(UpperCase(port), std::move(details));
    }
    for (PortMapValue& value : *values) {
        const auto found = known.find(PortNameOf(value));
        if (found != known.end()) {
            const std::string hint = PortHint(found->second);
            // An empty hint keeps the map's own device text.
            if (!hint.empty()) {
                value.device = hint;
            }
        }
    }
    return values;
}

} // namespace serial
