// docs/architecture.md's layout table is the tree's include rules: every source file belongs to
// one of its folders and includes only from the folders its row names (and Qt only where it
// says Qt). A new arrow, or a new folder, has to be written there first.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Row {
    std::set<std::string> includes; // folders, or single files, in backquotes
    bool qt = false;
    bool any_folder = false;
};

// folder without its slash -> row
std::map<std::string, Row> LayoutTable() {
    std::ifstream doc(ARCHITECTURE_PATH);
    std::map<std::string, Row> rows;
    static const std::regex row_line(R"(^\| `([a-z0-9/]+)/` \|.*\|\s*([^|]*?)\s*\|$)");
    static const std::regex quoted("`([^`]+)`");
    bool in_layout = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.starts_with("## ")) {
            in_layout = line == "## Layout";
        }
        std::smatch m;
        if (!in_layout || !std::regex_match(line, m, row_line)) {
            continue;
        }
        Row row;
        const std::string cell = m[2];
        for (std::sregex_iterator it(cell.begin(), cell.end(), quoted), end; it != end; ++it) {
            row.includes.insert((*it)[1]);
        }
        row.qt = std::regex_search(cell, std::regex(R"(\bQt\b)"));
        row.any_folder = cell.find("every folder above") != std::string::npos;
        rows[m[1]] = row;
    }
    return rows;
}

// The row's folder a path lies in: the longest folder that holds it; empty for none.
std::string FolderOf(const std::string& path, const std::map<std::string, Row>& rows) {
    std::string found;
    for (const auto& [folder, row] : rows) {
        if (path.starts_with(folder + "/") && folder.size() > found.size()) {
            found = folder;
        }
    }
    return found;
}

// Every C and C++ file of the tree, relative to its top; build output and hidden folders aside.
std::vector<std::string> SourceFiles() {
    const fs::path top(SOURCE_DIR);
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && it.depth() == 0 &&
            (name.starts_with("build") || name.starts_with("."))) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".c")) {
            files.push_back(fs::relative(it->path(), top).generic_string());
        }
    }
    return files;
}

TEST(Architecture, EveryIncludeFollowsTheLayoutTable) {
    const auto rows = LayoutTable();
    ASSERT_GE(rows.size(), 15u) << "the layout table was not found in " << ARCHITECTURE_PATH;
    static const std::regex project_include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex qt_include(R"(^\s*#\s*include\s*<Q[A-Za-z]+>)");

    const auto files = SourceFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const std::string folder = FolderOf(file, rows);
        if (folder.empty()) {
            ADD_FAILURE() << file << " lies in no folder of the layout table";
            continue;
        }
        const Row& row = rows.at(folder);
        std::ifstream source(fs::path(SOURCE_DIR) / file);
        int number = 0;
        for (std::string line; std::getline(source, line);) {
            ++number;
            const std::string where = file + ":" + std::to_string(number);
            std::smatch m;
            if (std::regex_search(line, qt_include)) {
                EXPECT_TRUE(row.qt) << where << " includes Qt; " << folder << "/ may not";
            } else if (std::regex_search(line, m, project_include)) {
                const std::string included = m[1];
                const std::string target = FolderOf(included, rows);
                EXPECT_FALSE(target.empty()) << where << " includes " << included
                                             << ", which lies in no folder of the table";
                EXPECT_TRUE(target.empty() || target == folder || row.any_folder ||
                            row.includes.contains(target) || row.includes.contains(included))
                    << where << " includes " << included << "; " << folder << "/ may not use "
                    << target << "/";
            }
        }
    }
}

} // namespace
