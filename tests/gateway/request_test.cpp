// What a message asks of the line: each topic the gateway reads, with the payloads it takes and
// the reasons it gives for the ones it does not, against a small plan.

#include "gateway/request.h"
#include "plan/values.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

// Module 1 keeps its default channels, and the table accepts every channel from 1 to 16 on it.
// Module 2's mask 0x000F sets bits 0 to 3, which its reasons list as channels 1-4.
plan::Site SmallSite() {
    plan::Site site;
    plan::Module all;
    all.address = 1;
    plan::Module four;
    four.address = 2;
    four.channels = 0x000F;
    site.modules = {all, four};
    return site;
}

// A request or a reason as one line of text, so that a table can say what each message gives.
std::string Described(const std::variant<gateway::Request, std::string>& read) {
    // A reason comes back as the string alternative, and the 'error: ' prefix keeps it apart from
    // a request in the gives column.
    if (const auto* error = std::get_if<std::string>(&read)) {
        return "error: " + *error;
    }
    const gateway::Request& request = std::get<gateway::Request>(read);
    // ChannelsText renders a mask as channel numbers: channels 1 and 3 give '1,3', and an empty
    // mask gives 'none'.
    if (const auto* channels = std::get_if<gateway::ChannelRequest>(&request)) {
        return "module " + std::to_string(channels->module) + " on " +
               plan::ChannelsText(channels->on) + " off " + plan::ChannelsText(channels->off);
    }
    if (const auto* scene = std::get_if<gateway::SceneRequest>(&request)) {
        return "scene " + std::to_string(scene->scene);
    }
    if (const auto* maintenance = std::get_if<gateway::MaintenanceRequest>(&request)) {
        return std::string("maintenance ") + (maintenance->on ? "on" : "off");
    }
    // Every alternative before TraceRequest has been handled above, so std::get here throws
    // bad_variant_access only if Request holds a kind this function does not check for.
    return std::string("trace ") + (std::get<gateway::TraceRequest>(request).on ? "on" : "off");
}

// topic is below the line's base, and gives is the exact text Described must return for that
// message.
struct Message {
    const char* topic;
    const char* payload;
    const char* gives;
};

// On one line, as CTest lists it.
void PrintTo(const Message& m, std::ostream* os) {
    *os << m.topic << " <- \"";
    // Control characters and backslashes are escaped so that a payload holding a carriage return
    // and newline still prints on one line.
    for (const char* c = m.payload; *c != '\0'; ++c) {
        const char* escaped = *c == '\n'   ? "\\n"
                              : *c == '\r' ? "\\r"
                              : *c == '\t' ? "\\t"
                              : *c == '\\' ? "\\\\"
                                           : nullptr;
        *os << (escaped != nullptr ? std::string(escaped) : std::string(1, *c));
    }
    *os << "\"";
}

// Both strings are defined before kMessages, which keeps pointers into them. Namespace-scope
// objects in one file are initialised in order of definition, so they exist when kMessages takes
// c_str().
const std::string kNotJson =
    "error: not understood: send ON or OFF, or JSON such as {\"on\":[1,3],\"off\":[2]}";
// The reason given on the single-value topics: a channel's set, maintenance and trace.
const std::string kNotOnOff = "error: not understood: send ON or OFF";

// Numbers with a leading zero, a sign or no digits are refused as outside the range rather than
// read. JSON keys are case-sensitive, and a channel repeated in one list counts once. Every JSON
// shape the reader does not take, from a trailing comma to a number too large, gets the same
// generic reason. Topics must match exactly, with no leading slash and no extra level.
const Message kMessages[] = {
    // One channel: ON or OFF in any case, 1/0, true/false, with white space around.
    {"module/1/channel/3/set", "ON", "module 1 on 3 off none"},
    {"module/1/channel/16/set", "off", "module 1 on none off 16"},
    {"module/1/channel/1/set", "On", "module 1 on 1 off none"},
    {"module/1/channel/1/set", " on\r\n", "module 1 on 1 off none"},
    {"module/1/channel/1/set", "1", "module 1 on 1 off none"},
    {"module/1/channel/1/set", "TRUE", "module 1 on 1 off none"},
    {"module/1/channel/1/set", "0", "module 1 on none off 1"},
    {"module/1/channel/1/set", "False", "module 1 on none off 1"},
    {"module/1/channel/1/set", "", kNotOnOff.c_str()},
    {"module/1/channel/1/set", "yes", kNotOnOff.c_str()},
    {"module/1/channel/1/set", "O N", kNotOnOff.c_str()},
    {"module/1/channel/1/set", "ONN", kNotOnOff.c_str()},
    {"module/1/channel/1/set", "{\"on\":[1]}", kNotOnOff.c_str()},
    {"module/1/channel/17/set", "ON", "error: channel \"17\" is outside 1 to 16"},
    {"module/1/channel/0/set", "ON", "error: channel \"0\" is outside 1 to 16"},
    {"module/1/channel/-1/set", "ON", "error: channel \"-1\" is outside 1 to 16"},
    {"module/1/channel/03/set", "ON", "error: channel \"03\" is outside 1 to 16"},
    {"module/1/channel/x/set", "ON", "error: channel \"x\" is outside 1 to 16"},
    {"module/2/channel/4/set", "ON", "module 2 on 4 off none"},
    {"module/2/channel/5/set", "OFF",
     "error: channel 5 is not in use on module 2 (its channels: 1-4)"},

    // Several channels: JSON with "on" and "off" only, each once, white space anywhere.
    {"module/1/set", "{\"on\":[1,3],\"off\":[2]}", "module 1 on 1,3 off 2"},
    {"module/1/set", " {\n  \"off\" : [ 16 ] ,\t\"on\":[ 4,4 ]\r\n}\n", "module 1 on 4 off 16"},
    {"module/1/set", "{\"on\":[],\"off\":[5]}", "module 1 on none off 5"},
    {"module/1/set", "{}", "error: no channel is named"},
    {"module/1/set", "{\"on\":[]}", "error: no channel is named"},
    {"module/1/set", "{\"on\":[1],\"on\":[2]}", "error: \"on\" is given twice"},
    {"module/1/set", "{\"off\":[1],\"on\":[2],\"off\":[3]}", "error: \"off\" is given twice"},
    {"module/1/set", "{\"on\":[1],\"toggle\":[2]}",
     "error: unknown key \"toggle\": only \"on\" and \"off\""},
    {"module/1/set", "{\"ON\":[1]}", "error: unknown key \"ON\": only \"on\" and \"off\""},
    {"module/1/set", "{\"on\":[17]}", "error: channel 17 is outside 1 to 16"},
    {"module/1/set", "{\"on\":[0]}", "error: channel 0 is outside 1 to 16"},
    {"module/1/set", "{\"on\":[1,2],\"off\":[2,3,4]}", "error: channel 2 is asked both on and off"},
    {"module/2/set", "{\"on\":[1,5,6]}",
     "error: channel 5-6 is not in use on module 2 (its channels: 1-4)"},
    {"module/2/set", "{\"on\":[1],\"off\":[16]}",
     "error: channel 16 is not in use on module 2 (its channels: 1-4)"},
    // Malformed: not JSON, or JSON of another shape.
    {"module/1/set", "", kNotJson.c_str()},
    {"module/1/set", "ON", kNotJson.c_str()},
    {"module/1/set", "{", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1]", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1]}}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1]} x", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1,]}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1],}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1 2]}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":1}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[\"1\"]}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[1.5]}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[-1]}", kNotJson.c_str()},
    {"module/1/set", "{\"on\":[99999999999]}", kNotJson.c_str()},
    {"module/1/set", "{'on':[1]}", kNotJson.c_str()},
    {"module/1/set", "{\"o\\n\":[1]}", kNotJson.c_str()},
    {"module/1/set", "{\"on\" [1]}", kNotJson.c_str()},
    {"module/1/set", "[1]", kNotJson.c_str()},

    // Modules the plan does not have.
    {"module/9/set", "{\"on\":[1]}", "error: no module of the plan answers at \"9\""},
    {"module/01/channel/1/set", "ON", "error: no module of the plan answers at \"01\""},
    {"module//set", "{\"on\":[1]}", "error: no module of the plan answers at \"\""},
    {"module/x/channel/1/set", "ON", "error: no module of the plan answers at \"x\""},

    // Scenes 1 to 50; the payload is not read.
    {"scene/7/trigger", "", "scene 7"},
    {"scene/1/trigger", "anything", "scene 1"},
    {"scene/50/trigger", "", "scene 50"},
    {"scene/0/trigger", "", "error: scene \"0\" is outside 1 to 50"},
    {"scene/51/trigger", "", "error: scene \"51\" is outside 1 to 50"},
    {"scene/-1/trigger", "", "error: scene \"-1\" is outside 1 to 50"},
    {"scene/07/trigger", "", "error: scene \"07\" is outside 1 to 50"},
    {"scene//trigger", "", "error: scene \"\" is outside 1 to 50"},

    {"maintenance/set", "ON", "maintenance on"},
    {"maintenance/set", " off ", "maintenance off"},
    {"maintenance/set", "maybe", kNotOnOff.c_str()},
    {"trace/set", "true", "trace on"},
    {"trace/set", "0", "trace off"},
    {"trace/set", "", kNotOnOff.c_str()},

    // Topics of no request: the states the gateway publishes itself, and near misses.
    {"module/1/channel/1", "ON", "error: topic \"module/1/channel/1\" is not understood"},
    {"module/1/channel/1/state", "ON",
     "error: topic \"module/1/channel/1/state\" is not understood"},
    {"module/1/get", "", "error: topic \"module/1/get\" is not understood"},
    {"module/1/set/x", "", "error: topic \"module/1/set/x\" is not understood"},
    {"module/1", "", "error: topic \"module/1\" is not understood"},
    {"module/1/channel/1/set/x", "ON",
     "error: topic \"module/1/channel/1/set/x\" is not understood"},
    {"/module/1/set", "{\"on\":[1]}", "error: topic \"/module/1/set\" is not understood"},
    {"scene/1/trigger/now", "", "error: topic \"scene/1/trigger/now\" is not understood"},
    {"scene/1", "", "error: topic \"scene/1\" is not understood"},
    {"maintenance", "ON", "error: topic \"maintenance\" is not understood"},
    {"maintenance/set/x", "ON", "error: topic \"maintenance/set/x\" is not understood"},
    {"trace/get", "ON", "error: topic \"trace/get\" is not understood"},
    {"", "ON", "error: topic \"\" is not understood"},
};

// Each row of kMessages becomes one test. With no name generator the rows are numbered, and
// PrintTo shows which message a failure belongs to.
class Messages : public ::testing::TestWithParam<Message> {};

TEST_P(Messages, GiveTheRequestOrTheReason) {
    const Message& m = GetParam();
    // ReadRequest gives either a Request or a reason string, and Described flattens both to one
    // line that can be compared.
    EXPECT_EQ(Described(gateway::ReadRequest(m.topic, m.payload, SmallSite())), m.gives);
}

INSTANTIATE_TEST_SUITE_P(Table, Messages, ::testing::ValuesIn(kMessages));

// Each topic the gateway subscribes to, filled in, is read as a request.
TEST(RequestTopics, EveryTopicSubscribedToIsRead) {
    const plan::Site site = SmallSite();
    // kRequestTopics holds subscription filters in which '+' stands for one topic level. Filling
    // each with '1' names module 1, channel 1 or scene 1, and SmallSite has all of them.
    for (std::string_view filter : gateway::kRequestTopics) {
        std::string topic;
        // Copies each character and puts '1' in place of each '+'. The check below shows that one
        // filter comes out as 'module/1/set'.
        for (const char c : filter) {
            topic += c == '+' ? "1" : std::string(1, c);
        }
        // module/1/set wants JSON, and 'ON' suits every other filter: a channel's set, maintenance
        // and trace take it, and a scene does not read its payload. Only the kind of result is
        // checked, not which request comes back.
        const std::string payload = topic == "module/1/set" ? "{\"on\":[1]}" : "ON";
        EXPECT_TRUE(
            std::holds_alternative<gateway::Request>(gateway::ReadRequest(topic, payload, site)))
            << topic;
    }
}

} // namespace
