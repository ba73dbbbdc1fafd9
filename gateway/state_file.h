#pragma once
// The channel states the gateway last confirmed, per module, kept across restarts for modules
// whose plan says start = "last". Written beside its name and moved into place, so that a
// gateway stopped mid-write leaves the previous file whole.
//
// One line per module: "<address> <states> <known>", both masks in hexadecimal.

#include <cstdint>
#include <filesystem>
#include <map>

namespace gateway {

struct KeptStates {
    std::uint16_t states = 0;
    std::uint16_t known = 0;
};

// $STATE_DIRECTORY (systemd's StateDirectory), else $XDG_STATE_HOME/relay-gateway, else
// ~/.local/state/relay-gateway; the file is "<name>.states".
std::filesystem::path StateFilePath(const std::string& name);

std::map<int, KeptStates> ReadStateFile(const std::filesystem::path& path);
// False when it could not be written.
bool WriteStateFile(const std::filesystem::path& path, const std::map<int, KeptStates>& kept);

} // namespace gateway
