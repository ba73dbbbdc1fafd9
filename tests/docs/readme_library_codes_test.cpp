// README's table of the serial library's error codes is the library's own table, row for row.

#include "platform/pcomm/sio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The rows of the table that follows the header "| code | meaning | what to do |".
std::vector<std::string> ReadmeRows() {
    std::ifstream readme(README_PATH);
    std::vector<std::string> rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "| code | meaning | what to do |") {
            in_table = true;
        } else if (in_table && !line.starts_with("|")) {
            break;
        } else if (in_table && !line.starts_with("|---")) {
            rows.push_back(line);
        }
    }
    return rows;
}

TEST(ReadmeLibraryCodes, TheTableIsTheLibrarysTable) {
    std::vector<std::string> expected;
    expected.reserve(sio::kErrorCodes.size());
    for (const sio::ErrorCode& error : sio::kErrorCodes) {
        expected.push_back("| " + std::to_string(error.code) + " | " + std::string(error.meaning) +
                           " (" + std::string(error.detail) + ") | " + std::string(error.remedy) +
                           " |");
    }
    EXPECT_EQ(ReadmeRows(), expected);
}

} // namespace
