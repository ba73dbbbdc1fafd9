/*
 * Finds, reads and writes the per-module masks kept across restarts; ReadStateFile parses exactly
 * what WriteStateFile prints, states before known.
 */
#include "gateway/state_file.h"

#include "tool/staged_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace gateway {

std::filesystem::path StateFilePath(const std::string& name) {
    const auto from = [](const char* variable) -> std::filesystem::path {
        const char* value = std::getenv(variable);
        // Unset and empty variables both count as absent.
        return value != nullptr && *value != '\0' ? value : "";
    };
    std::filesystem::path folder = from("STATE_DIRECTORY");
    if (folder.empty()) {
        folder = from("XDG_STATE_HOME");
        // With HOME unset too, the folder is "relay-gateway" relative to the working directory.
        if (folder.empty() && !from("HOME").empty()) {
            folder = from("HOME") / ".local" / "state";
        }
        folder /= "relay-gateway";
    }
    return folder / (name + ".states");
}

std::map<int, KeptStates> ReadStateFile(const std::filesystem::path& path) {
    std::map<int, KeptStates> kept;
    std::ifstream file(path);
    std::string line;
    // A missing or unreadable file yields an empty map.
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        int address = 0;
        unsigned states = 0;
        unsigned known = 0;
        // std::hex stays set, so both masks read as hexadecimal while the address reads as
        // decimal; malformed or out-of-range lines are skipped, and a repeated address keeps its
        // last line.
        if (fields >> address >> std::hex >> states >> known && states <= 0xFFFF &&
            known <= 0xFFFF) {
            kept[address] = {static_cast<std::uint16_t>(states), static_cast<std::uint16_t>(known)};
        }
    }
    return kept;
}

bool WriteStateFile(const std::filesystem::path& path, const std::map<int, KeptStates>& kept) {
    std::error_code error;
    // A failure here is left for Open to report.
    std::filesystem::create_directories(path.parent_path(), error);
    tool::StagedFile file;
    if (!file.Open(path)) {
        return false;
    }
    for (const auto& [address, states] : kept) {
        char line[32];
        // Address 3 with states 0xa5 and known 0xff becomes "3 00a5 00ff".
        std::snprintf(line, sizeof line, "%d %04x %04x\n", address, states.states, states.known);
        file.Write(line);
    }
    return file.Commit();
}

} // namespace gateway
