#pragma once
// relay-ctl run from its command line to its exit status over a line in memory, with devices as
// the simulator models them.

#include "ctl/run.h"
#include "tests/fakes/fake_port_map.h"
#include "tests/fakes/scripted_line.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// Devices as the simulator models them: function 16 gets its write response, a read of the
// control registers their values (enabled all, on 1 and 3), a switch in `key_maps` its key map
// for Read Settings, the devices' own commands their echo. Addresses in `silent` never answer.
inline std::vector<fakes::Arrival> Devices(const frame::Frame& sent,
                                           const std::set<int>& silent = {},
                                           const std::map<int, frame::Frame>& key_maps = {}) {
    using namespace std::chrono_literals;
    if (sent.empty() || sent[0] == 0 || silent.contains(sent[0])) {
        return {};
    }
    const bool read_settings = sent.size() == 9 && sent[1] == 0xFE && sent[3] == 0x05;
    if (const auto map = key_maps.find(sent[0]); read_settings && map != key_maps.end()) {
        // address, FE EF 05, the key map, 00 C9 and the CRC
        frame::Frame answer(4 + map->second.size() + 4, 0);
        answer[0] = sent[0];
        answer[1] = 0xFE;
        answer[2] = 0xEF;
        answer[3] = 0x05;
        std::copy(map->second.begin(), map->second.end(), answer.begin() + 4);
        answer[answer.size() - 3] = 0xC9;
        frame::SealFrame(answer);
        return {{30ms, answer}};
    }
    if (sent[1] == 0x03) { // three registers: enables, states, 0x00C9
        frame::Frame read{sent[0], 0x03, 6, 0xFF, 0xFF, 0x00, 0x05, 0x00, 0xC9, 0, 0};
        frame::SealFrame(read);
        return {{20ms, read}};
    }
    if (sent[1] == 0x10) {
        frame::Frame written(sent.begin(), sent.begin() + 8);
        frame::SealFrame(written);
        return {{20ms, written}};
    }
    return {{20ms, sent}};
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class CtlRun : public ::testing::Test {
  protected:
    CtlRun() {
        line.respond = [this](std::size_t, const frame::Frame& sent) {
            return Devices(sent, silent, key_maps);
        };
    }

    int Run(const std::vector<std::string>& args) {
        const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(args);
        if (!parsed.invocation) {
            (parsed.status == 0 ? output.lines : output.errors).push_back(parsed.text);
            return parsed.status;
        }
        ctl::System system{output, clock, line, port_map, [this] {
                               const bool asked =
                                   stop_after_writes >= 0 &&
                                   static_cast<int>(line.writes.size()) >= stop_after_writes;
                               return asked ? stop_requests : 0;
                           }};
        return ctl::Run(*parsed.invocation, system);
    }

    std::string Plan(const std::string& text) {
        std::string path = (folder.path() / "site.toml").string();
        std::ofstream(path) << text;
        return path;
    }

    test_support::TempFolder folder{"ctl_run"};
    fakes::FakeClock clock;
    fakes::ScriptedLine line{clock};
    fakes::FakePortMap port_map;
    fakes::CapturedOutput output;
    std::set<int> silent;
    std::map<int, frame::Frame> key_maps; // switches that answer Read Settings: their 16 bytes
    int stop_after_writes = -1;           // Ctrl-C once this many frames were written; -1: never
    int stop_requests = 1;                // how often it is pressed then
};

} // namespace test_support
