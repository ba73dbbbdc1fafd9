// An installer's last day on site, over a line in memory: the site compared with its plan,
// captured as a plan, one replaced device repaired, and the live progress of a long run.

#include "frame/hex_text.h"
#include "plan/plan_file.h"
#include "tests/ctl/ctl_run.h"
#include "tool/sha256.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::CtlRun;
using test_support::Devices;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Key 1 on module 1 channel 3, key 2 on scene 1, the rest disabled.
const frame::Frame kDoorKeys{1, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const std::string kSite = R"([line]
port = "COM7"
baud = 9600
trigger_scene = 1

[[module]]
label = "kitchen"
address = 1
power_on = "1,3"

[[module]]
address = 3
power_on = "none"

[[switch]]
label = "door"
address = 2
keys = { 1 = "1:3", 2 = "scene:1" }

[[switch]]
address = 4
keys = { 1 = "1:1" }
)";

class SiteTest : public CtlRun {
  protected:
    // The frames written, as hex text.
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const frame::Frame& bytes : line.writes) {
            sent.push_back(frame::ToSpacedHex(bytes));
        }
        return sent;
    }
};

// compare sends reads only and says, per device, whether it is as the plan says: module 3 is
// silent, the door's key 2 was changed, switch 4 answers Read Settings with its echo, which is
// no key map and never taken for the same.
TEST_F(SiteTest, CompareSaysOfEachDeviceWhetherItIsAsPlanned) {
    silent = {3};
    frame::Frame changed = kDoorKeys;
    changed[3] = 2; // key 2 on scene 2
    key_maps = {{2, changed}};
    EXPECT_EQ(Run({"compare", Plan(kSite)}), ctl::kNotAsExpected);
    // Only reads, a lost one asked for again.
    const std::string module_3 = "03 03 00 1F 00 03 35 EF";
    EXPECT_THAT(Sent(),
                ElementsAre(HasSubstr("01 03 00 1F 00 03"), module_3, module_3, module_3,
                            HasSubstr("02 FE EF 05 01 00 C9"), HasSubstr("04 FE EF 05 01 00 C9")));
    EXPECT_THAT(output.lines,
                Contains("kitchen (module 1): same: found at address 1, 9600 baud; enabled all, "
                         "on 1,3"));
    EXPECT_THAT(output.lines,
                Contains("module 3: not found: nothing answered at address 3, 9600 baud"));
    EXPECT_THAT(output.lines,
                Contains("door (switch 2): different: key 2: plan scene:1, site scene:2"));
    EXPECT_THAT(output.lines, Contains(HasSubstr("switch 4: answered otherwise: Read Settings | "
                                                 "04 FE EF 05 01 00 C9")));

    silent.clear();
    key_maps = {{2, kDoorKeys}, {4, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    output.lines.clear();
    EXPECT_EQ(Run({"compare", Plan(kSite), "--json"}), ctl::kAllAsExpected);
    EXPECT_THAT(output.lines,
                Contains("{\"device\":\"door (switch 2)\",\"verdict\":\"same\",\"details\":\"all 8 "
                         "keys as planned\"}"));
}

// Each device is read where it listens once commissioned: a new rate wins over the old.
TEST_F(SiteTest, CompareReadsEachDeviceAtItsCommissionedRate) {
    std::vector<unsigned> rates;
    line.respond = [&](std::size_t, const frame::Frame& sent) {
        rates.push_back(sio::kBaudRates[line.baud_codes.back()]);
        return Devices(sent);
    };
    EXPECT_EQ(Run({"compare", Plan("[line]\nport = \"COM7\"\nbaud = 9600\n[[module]]\naddress = "
                                   "1\nbaud = 38400\nnew_baud = 19200\n[[module]]\naddress = 2\n"
                                   "baud = 38400\n")}),
              ctl::kAllAsExpected);
    EXPECT_THAT(rates, ElementsAre(19200u, 38400u));
}

// capture writes what a scan found as a plan that check accepts and apply restores: the switch
// with its key map, the module with its address; an existing plan only with --force.
TEST_F(SiteTest, CaptureWritesWhatAnsweredAsAPlan) {
    // Switch 3 fresh from the factory: a key map no plan can give.
    const frame::Frame fresh(16, 0xFF);
    line.respond = [&](std::size_t, const frame::Frame& sent) {
        const bool module_read = sent[1] == 0x03;
        if ((sent[0] == 1 && module_read) || ((sent[0] == 2 || sent[0] == 3) && !module_read)) {
            return Devices(sent, {}, {{2, kDoorKeys}, {3, fresh}});
        }
        return std::vector<fakes::Arrival>{};
    };
    const std::string out = (folder.path() / "captured.toml").string();
    EXPECT_EQ(Run({"--port", "COM7", "capture", "--out", out, "--to", "5"}), ctl::kAllAsExpected);
    EXPECT_EQ(line.writes.size(), 10u); // a switch's and a module's read per address
    const plan::PlanRead read = plan::ReadPlanFile(out);
    ASSERT_TRUE(read.site) << test_support::ReadFile(out);
    ASSERT_EQ(read.site->modules.size(), 1u);
    EXPECT_EQ(read.site->modules[0].address, 1);
    ASSERT_EQ(read.site->switches.size(), 2u);
    EXPECT_EQ(read.site->switches[0].address, 2);
    const plan::Keys planned{{{1, 3}, {0, 1}}};
    EXPECT_EQ(read.site->switches[0].keys, planned);
    EXPECT_EQ(read.site->switches[1].keys, plan::Keys{});
    EXPECT_THAT(test_support::ReadFile(out), HasSubstr("# enabled all, on 1,3 when captured"));
    EXPECT_THAT(test_support::ReadFile(out),
                HasSubstr("# key 8 read as module 255, channel 255, which no plan can give: "
                          "disabled"));

    const std::string before = test_support::ReadFile(out);
    output.errors.clear();
    EXPECT_EQ(Run({"--port", "COM7", "capture", "--out", out, "--to", "1"}), ctl::kBadRequest);
    EXPECT_THAT(output.errors, ElementsAre(HasSubstr("exists; add --force to write over it")));
    EXPECT_EQ(test_support::ReadFile(out), before);
    EXPECT_EQ(Run({"--port", "COM7", "capture", "--out", out, "--to", "1", "--dry-run"}),
              ctl::kAllAsExpected); // writes nothing, so asks for no --force
    EXPECT_EQ(
        Run({"--port", "COM7", "capture", "--out", out, "--to", "1", "--force", "--report", out}),
        ctl::kBadRequest);
    EXPECT_THAT(output.errors.back(), HasSubstr("is the report too"));
    EXPECT_EQ(test_support::ReadFile(out), before);
    EXPECT_EQ(Run({"--port", "COM7", "capture", "--out", out, "--to", "1", "--force"}),
              ctl::kAllAsExpected);
    EXPECT_NE(test_support::ReadFile(out), before);
}

TEST_F(SiteTest, ACaptureThatFindsNothingWritesNothing) {
    silent = {1, 2, 3};
    const std::string out = (folder.path() / "captured.toml").string();
    EXPECT_EQ(Run({"--port", "COM7", "capture", "--out", out, "--to", "3"}), ctl::kNotAsExpected);
    EXPECT_THAT(output.lines, Contains("nothing answered: no plan written"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// apply --only: one device repaired after its replacement, by label or kind and address; the
// scene trigger, which would reach every module, is left out.
TEST_F(SiteTest, ApplyOnlyTheDevicesNamed) {
    const struct {
        std::vector<std::string> only;
        std::vector<std::string> sent;
    } cases[] = {
        {{"door"}, {"02 FE EF 06 01", "02 FE EF 02 01 03", "02 FE EF 06 00"}},
        {{"module:3"}, {"03 FD DF 02 00 00"}},
        {{"kitchen", "switch:4"},
         {"01 FD DF 02 00 05", "04 FE EF 06 01", "04 FE EF 02 01 01", "04 FE EF 06 00"}},
    };
    for (const auto& c : cases) {
        line.writes.clear();
        std::vector<std::string> args{"apply", Plan(kSite)};
        for (const std::string& name : c.only) {
            args.insert(args.end(), {"--only", name});
        }
        EXPECT_EQ(Run(args), ctl::kAllAsExpected) << c.only[0];
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent.size()) << c.only[0];
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_THAT(sent[i], ::testing::StartsWith(c.sent[i])) << c.only[0];
        }
    }
    output.errors.clear();
    EXPECT_EQ(Run({"apply", Plan(kSite), "--only", "cellar"}), ctl::kBadRequest);
    EXPECT_THAT(output.errors, Contains("relay-ctl: --only cellar: the plan has no such device (a "
                                        "label, module:ADDRESS or switch:ADDRESS)"));
}

// A report named .html is the handover page: one self-contained page with the plan's SHA-256,
// a row per device and each device's steps, every text escaped.
TEST_F(SiteTest, AnHtmlReportIsOneSelfContainedPage) {
    std::string site = kSite;
    site.replace(site.find("\"door\""), 6, "\"<door> & \\\"hall\\\"\"");
    const std::string plan = Plan(site);
    silent = {3};
    const std::string page_path = (folder.path() / "handover.html").string();
    EXPECT_EQ(Run({"apply", plan, "--report", page_path}), ctl::kNotAsExpected);
    const std::string page = test_support::ReadFile(page_path);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 80);
    EXPECT_TRUE(page.ends_with("</html>\n"));
    for (const char* external : {"<script", "src=", "href=", "url(", "@import"}) {
        EXPECT_EQ(page.find(external), std::string::npos) << external;
    }
    EXPECT_THAT(page, HasSubstr(tool::Sha256Hex(test_support::ReadFile(plan))));
    EXPECT_THAT(page, HasSubstr("<td>kitchen (module 1)</td>"));
    EXPECT_THAT(page, HasSubstr("<td>module 3</td>"));
    EXPECT_THAT(page, HasSubstr("<td>&lt;door&gt; &amp; &quot;hall&quot; (switch 2)</td>"));
    EXPECT_THAT(page, HasSubstr("<tr class=\"bad\"><td class=\"status\">\u2717 no answer</td>"));
    EXPECT_THAT(page, HasSubstr("@page { size: A4;"));
    EXPECT_EQ(page.find("<door>"), std::string::npos);
}

// A long run keeps one live line on a terminal (done, total, found, time), erased at the end;
// none with --json, nor when standard error is no terminal.
TEST_F(SiteTest, ALongRunShowsItsProgress) {
    silent = {2, 3};
    EXPECT_EQ(Run({"--port", "COM7", "scan", "--to", "3", "--modules"}), ctl::kAllAsExpected);
    ASSERT_EQ(output.statuses.size(), 4u);
    EXPECT_THAT(output.statuses[0],
                ::testing::Eq("1 of 3 probes, 1 found, 0:00 elapsed, about 0:00 to go"));
    EXPECT_THAT(output.statuses[2], ::testing::StartsWith("3 of 3 probes, 1 found"));
    EXPECT_EQ(output.statuses.back(), "");

    output.status_width = 12;
    output.statuses.clear();
    Run({"--port", "COM7", "scan", "--to", "3", "--modules"});
    EXPECT_EQ(output.statuses[0], "1/3");

    output.statuses.clear();
    Run({"--port", "COM7", "--json", "scan", "--to", "3", "--modules"});
    output.status_width = 0;
    Run({"--port", "COM7", "scan", "--to", "3", "--modules"});
    EXPECT_TRUE(output.statuses.empty());
}

} // namespace
