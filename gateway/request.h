#pragma once
// What the building asks of the line over MQTT, read from a message's topic (below the line's
// base topic) and payload, and checked against the plan: a message that is not understood never
// becomes a request, only a reason.

#include "plan/site_plan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gateway {

// Channels of one module switched by one message: `off` is applied before `on`, so that one
// message can move a shutter from one direction to the other.
struct ChannelRequest {
    int module = 0;
    std::uint16_t on = 0;
    std::uint16_t off = 0;
};

struct SceneRequest {
    int scene = 0;
};

// maintenance/set and trace/set.
struct MaintenanceRequest {
    bool on = false;
};
struct TraceRequest {
    bool on = false;
};

using Request = std::variant<ChannelRequest, SceneRequest, MaintenanceRequest, TraceRequest>;

// The request, or why the message is not one. `topic` is below the base ("module/3/set").
std::variant<Request, std::string> ReadRequest(std::string_view topic, std::string_view payload,
                                               const plan::Site& site);

// The topics read, below the base.
inline constexpr std::string_view kRequestTopics[] = {
    "module/+/channel/+/set", "module/+/set", "scene/+/trigger", "maintenance/set", "trace/set"};

} // namespace gateway
