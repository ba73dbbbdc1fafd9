// The README's pages on relay-ctl say what relay-ctl does: every example command line is one it
// takes, each subcommand sends what the table "What each button sends" gives for its button,
// and the example site plan is one `check` accepts.

#include "ctl/options.h"
#include "frame/hex_text.h"
#include "plan/plan_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file at README_PATH into one string by streaming its buffer.
std::string Readme() {
    std::ifstream file(README_PATH);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of the README from the heading `from` to the next heading of its level.
std::string Section(const std::string& readme, const std::string& from) {
    // The heading must fill a whole line, so a longer heading that merely begins with `from` is
    // not matched.
    const std::size_t start = readme.find("\n" + from + "\n");
    // The level is the heading's hashes and their space, e.g. "## " for "## What each button
    // sends".
    const std::string level = from.substr(0, from.find(' ') + 1);
    // The section ends at the next heading of that level. A "### " subheading does not match "\n##
    // ", so it stays inside. With no later heading, substr runs to the end of the README.
    const std::size_t end = readme.find("\n" + level, start + 1);
    return readme.substr(start, end - start);
}

// A command line split as a shell would split it: words, and "quoted words".
std::vector<std::string> Words(const std::string& line) {
    // No escapes are read: a quote only toggles quoting.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marking the word as present lets "" yield an empty word.
            any = true;
        } else if (c == ' ' && !quoted) {
            // Runs of spaces give no empty words, since `any` is false until a character or quote
            // arrives. For example, `--mode  "reset switch"` gives "--mode" and "reset switch".
            if (any) {
                words.push_back(word);
            }
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) {
        words.push_back(word);
    }
    return words;
}

// The example commands: `relay-ctl ...` in the section's code spans and code blocks.
std::vector<std::vector<std::string>> ExampleCommands(const std::string& section) {
    std::vector<std::vector<std::string>> commands;
    // A command starts after a backquote or a newline. Its words run up to the closing backquote,
    // a # comment or the line's end, and the lazy match drops trailing spaces.
    static const std::regex example(R"((?:`|\n)relay-ctl ([^`#\n]+?)\s*(?:`|#|\n))");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), example);
         it != std::sregex_iterator(); ++it) {
        commands.push_back(Words((*it)[1]));
    }
    return commands;
}

TEST(ReadmeCtl, EveryExampleCommandLineIsOneRelayCtlTakes) {
    const auto commands =
        ExampleCommands(Section(Readme(), "## Commissioning from the command line: relay-ctl"));
    // A small count means the heading or the pattern stopped matching, which would leave the loop
    // below with little to check.
    ASSERT_GT(commands.size(), 20u);
    for (const auto& args : commands) {
        const auto parsed = ctl::ParseCommandLine(args);
        // A line that yields no invocation still passes when the parse status is 0.
        EXPECT_TRUE(parsed.invocation || parsed.status == 0)
            << ::testing::PrintToString(args) << ": " << parsed.text;
    }
}

// The button's example row, as relay-ctl's arguments with the table's example values.
const std::map<std::string, std::vector<std::string>> kSubcommands{
    {"Control", {"control", "--address", "1", "--on", "1,3"}},
    {"set scene", {"set-scene", "--address", "1", "--scene", "1", "--on", "1,3"}},
    {"delete scene", {"delete-scene", "--address", "1", "--scene", "1"}},
    {"clear scene", {"clear-scene", "--address", "1", "--scene", "1"}},
    {"set module-id", {"set-module-id", "--address", "1", "--one-device-on-line"}},
    {"Power on status", {"power-on", "--address", "1", "--on", "1,3"}},
    {"→ (trigger scene)", {"trigger-scene", "--scene", "1"}},
    {"set baud", {"set-baud", "--address", "1", "--to", "9600"}},
    {"set Input", {"set-input", "--address", "1", "--mode", "reset switch"}},
    {"Enter Settings", {"enter-settings", "--address", "1"}},
    {"Read Settings", {"read-settings", "--address", "1"}},
    {"Clear Settings", {"clear-settings", "--address", "1"}},
    {"Set ID", {"set-id", "--address", "1", "--one-device-on-line"}},
    {"Set baud", {"switch-set-baud", "--address", "1", "--to", "9600"}},
    {"Write Settings", {"write-settings", "--address", "1", "--key", "1=2:3"}},
    {"Exit Setup", {"exit-setup", "--address", "1"}},
};

TEST(ReadmeCtl, EachSubcommandSendsWhatItsButtonSends) {
    const std::string section = Section(Readme(), "## What each button sends");
    // Each row has four cells: the button's name, a code span, any text, and the bytes sent as
    // uppercase spaced hex in a code span.
    static const std::regex row(R"(\n\| ([^|]+?) \| `[^`]*` \| [^|]* \| `([0-9A-F ]+)` \|)");
    std::size_t rows = 0;
    for (auto it = std::sregex_iterator(section.begin(), section.end(), row);
         it != std::sregex_iterator(); ++it, ++rows) {
        const std::string button = (*it)[1];
        ASSERT_TRUE(kSubcommands.contains(button)) << button;
        std::vector<std::string> args{"--dry-run"};
        args.insert(args.end(), kSubcommands.at(button).begin(), kSubcommands.at(button).end());
        const auto parsed = ctl::ParseCommandLine(args);
        ASSERT_TRUE(parsed.invocation) << button << ": " << parsed.text;
        // Each button sends one frame, so its subcommand must plan exactly one step.
        ASSERT_EQ(parsed.invocation->steps.size(), 1u);
        EXPECT_EQ(frame::ToSpacedHex(parsed.invocation->steps[0].bytes), (*it)[2].str()) << button;
    }
    // Every row was found in the map above, so a short count means a map entry whose row is
    // missing from the table.
    EXPECT_EQ(rows, kSubcommands.size());
}

TEST(ReadmeCtl, TheExampleSitePlanIsOneCheckAccepts) {
    const std::string section =
        Section(Readme(), "## Commissioning from the command line: relay-ctl");
    const std::size_t start = section.find("```toml\n");
    ASSERT_NE(start, std::string::npos);
    // The offset 8 is the length of "```toml\n", so the text between the fences is read as the
    // plan.
    const std::size_t end = section.find("```", start + 8);
    const plan::PlanRead read = plan::ReadPlan(section.substr(start + 8, end - start - 8));
    // The message after << is built only on failure, so front() is called only when errors is not
    // empty.
    ASSERT_TRUE(read.errors.empty()) << plan::ErrorText("README", read.errors.front());
    // The README's example plan has two modules and one switch.
    EXPECT_EQ(read.site->modules.size(), 2u);
    EXPECT_EQ(read.site->switches.size(), 1u);
}

} // namespace
