#pragma once
// The lines relay-bus-sim starts with, "relay-bus-sim: COM<N> -> /dev/pts/<k>" for its line and
// "relay-bus-sim: tap COM<N> -> /dev/pts/<k>" for its tap: the port's number and device.

#include <optional>
#include <regex>
#include <string>

namespace test_support {

struct SimPort {
    int com = 0;
    std::string device;
};

inline std::optional<SimPort> ParseSimPortLine(const std::string& line, bool tap = false) {
    static const std::regex port(R"(relay-bus-sim: COM([0-9]+) -> (/dev/pts/[0-9]+))");
    static const std::regex tap_port(R"(relay-bus-sim: tap COM([0-9]+) -> (/dev/pts/[0-9]+))");
    std::smatch m;
    if (!std::regex_match(line, m, tap ? tap_port : port)) {
        return std::nullopt;
    }
    return SimPort{std::stoi(m[1]), m[2]};
}

} // namespace test_support
