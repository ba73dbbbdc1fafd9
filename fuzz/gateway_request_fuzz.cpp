// A message read as a request on any topic and payload, against a small plan: a request or a
// reason, never both, never neither. A request holds only what the line can be sent: channels of
// a module of the plan that it uses, none both on and off, the one channel a channel topic names;
// scenes 1 to 50; maintenance and trace only from their own topics.
//
// Input: the topic up to the first newline, the payload after it.

#include "fuzz/fuzz_check.h"
#include "gateway/request.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

plan::Site SmallSite() {
    plan::Site site;
    plan::Module all;
    all.address = 1;
    plan::Module four;
    four.address = 2;
    four.channels = 0x000F;
    plan::Module last;
    last.address = 247;
    last.channels = 0x8001;
    site.modules = {all, four, last};
    return site;
}

void CheckChannels(const gateway::ChannelRequest& request, std::string_view topic,
                   const plan::Site& site) {
    const plan::Module* module = nullptr;
    for (const plan::Module& m : site.modules) {
        if (m.address == request.module) {
            module = &m;
        }
    }
    FUZZ_CHECK(module != nullptr);
    FUZZ_CHECK(topic.starts_with("module/" + std::to_string(request.module) + "/"));
    FUZZ_CHECK((request.on & request.off) == 0);
    FUZZ_CHECK((request.on | request.off) != 0);
    FUZZ_CHECK(((request.on | request.off) & ~module->channels) == 0);
    // module/<address>/channel/<n>/set: channel n alone, as written.
    if (const std::size_t at = topic.find("/channel/"); at != std::string_view::npos) {
        const auto mask = static_cast<unsigned>(request.on | request.off);
        FUZZ_CHECK(std::popcount(mask) == 1);
        FUZZ_CHECK(topic.substr(at) ==
                   "/channel/" + std::to_string(std::countr_zero(mask) + 1) + "/set");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const plan::Site site = SmallSite();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view topic = input.substr(0, newline);
    const std::string_view payload =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const auto read = gateway::ReadRequest(topic, payload, site);
    if (const auto* error = std::get_if<std::string>(&read)) {
        FUZZ_CHECK(!error->empty());
        return 0;
    }
    const gateway::Request& request = std::get<gateway::Request>(read);
    if (const auto* channels = std::get_if<gateway::ChannelRequest>(&request)) {
        CheckChannels(*channels, topic, site);
    } else if (const auto* scene = std::get_if<gateway::SceneRequest>(&request)) {
        FUZZ_CHECK(scene->scene >= 1 && scene->scene <= 50);
        FUZZ_CHECK(topic == "scene/" + std::to_string(scene->scene) + "/trigger");
    } else if (std::holds_alternative<gateway::MaintenanceRequest>(request)) {
        FUZZ_CHECK(topic == "maintenance/set");
    } else {
        FUZZ_CHECK(topic == "trace/set");
    }
    return 0;
}
