// A whole commissioning session in the real window against relay-bus-sim: every button that
// sends, the answers the devices give as the log shows them, what the devices did as the
// simulator reports it, and relay-bus-monitor on the simulator's tap naming every command and
// answer in order.

#include "frame/hex_text.h"
#include "tests/e2e/console_session.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_port_line.h"
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>

namespace {

using e2e::kWatchdogMs;
using e2e::WriteResponse;
using frame::Byte;
using frame::CommandFrame;
using frame::kRelayHead;
using frame::kSwitchHead;

// Two relay modules (1 and 2) and the switch (1) behind COM210, and its tap, in a links folder
// of our own.
class SimulatorSession : public ::testing::Test {
  protected:
    const test_support::TempFolder runtime{"e2e_sim"};
    const std::string runtime_dir = runtime.string();
    test_support::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime_dir};
    test_support::Process sim{RELAY_BUS_SIM_PATH,
                              {"--com", "210", "--modules", "1-2", "--switch", "1", "--tap"},
                              runtime.path()};
    e2e::ConsoleSession console;

    // Clicks `button` and checks that exactly `answer` comes back.
    void Send(const std::string& button, const frame::Frame& answer = {}) {
        EXPECT_EQ(console.ClickAndReceive(button, answer.size()), frame::ToHexText(answer))
            << "the answer to " << button;
        all_answers += frame::ToHexText(answer);
    }
    std::string all_answers;

    // Opens COM210 and clicks every button that sends, each once, checking each answer.
    void ClickEveryButton();
};

void SimulatorSession::ClickEveryButton() {
    console.Pick("组合框_串口", "COM210");
    console.Click("按钮_开关端口");
    ASSERT_EQ(console.Find<QAbstractButton>("按钮_开关端口")->text().toStdString(), "close");
    EXPECT_TRUE(console.Log().starts_with("port opened: COM210 9600")) << console.Log();

    // Relay module page, module 1, scene 1: channel 5 on, nothing enabled.
    console.Click("通道5");
    Send("按钮_控制", WriteResponse(1, 0x001F, 3));
    console.Click("单选框1"); // set scene
    Send("按钮_场景", WriteResponse(1, 0x0190, 4));
    console.Click("单选框2"); // delete scene
    Send("按钮_场景", WriteResponse(1, 0x0190, 4));
    console.Click("单选框3"); // clear scene
    Send("按钮_场景", WriteResponse(1, 0x0190, 4));
    console.Click("单选框4"); // set module-id: to address 0, never answered
    Send("按钮_场景");
    console.Click("单选框5"); // power-on status: echoed
    Send("按钮_场景", CommandFrame(1, kRelayHead, 0x02, std::array<Byte, 2>{0x00, 0x10}));
    Send("触发场景"); // to address 0
    Send("按钮_设置波特率", CommandFrame(1, kRelayHead, 0x03, std::array<Byte, 1>{0}));
    Send("按钮_设置输入口", CommandFrame(1, kRelayHead, 0x04, std::array<Byte, 1>{0}));

    // Switch page, switch 1: key 1 drives module 2, channel 3.
    console.ClickTab(1);
    ASSERT_EQ(console.Find<QTabWidget>("选择夹1")->currentIndex(), 1);
    console.Pick("模块地址1", "2");
    console.Pick("模块通道1", "3");
    std::array<Byte, 16> key_map{};
    key_map[0] = 2;
    key_map[1] = 3;
    Send("进入设置", CommandFrame(1, kSwitchHead, 0x06, std::array<Byte, 1>{1}));
    Send("写入设置", CommandFrame(1, kSwitchHead, 0x02, key_map));
    Send("读取设置", CommandFrame(1, kSwitchHead, 0x05, key_map));
    Send("清空设置", CommandFrame(1, kSwitchHead, 0x04, std::array<Byte, 1>{0}));
    Send("设置开关地址"); // Set ID: to address 0
    Send("设置开关波特率", CommandFrame(1, kSwitchHead, 0x03, std::array<Byte, 1>{0}));
    Send("退出设置", CommandFrame(1, kSwitchHead, 0x06, std::array<Byte, 1>{0}));
}

TEST_F(SimulatorSession, EveryButtonReachesTheDevicesAndTheirAnswersAreLogged) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Lines().size() >= 2; }, kWatchdogMs));
    ASSERT_TRUE(sim.Lines().front().starts_with("relay-bus-sim: COM210 -> /dev/pts/"))
        << sim.Lines().front();
    ClickEveryButton();
    if (HasFatalFailure()) {
        return;
    }

    // The whole log, however its lines split the answers, is the answers in order.
    EXPECT_EQ(console.ReceivedHex(), all_answers);

    // What the devices did, in the simulator's words and in order.
    const std::vector<std::string> monitor{
        "module 1: on 5, enabled none",
        "module 1: scene 1 set (on 5, enabled none)",
        "module 1: scene 1 deleted",
        "module 1: scene 1 cleared",
        "set module-id 1 ignored (2 modules on the line)",
        "module 1: power-on status on 5",
        "all modules: trigger scene 1",
        "module 1: scene 1 applied, on none, enabled none",
        "module 2: no scene 1, unchanged",
        "module 1: baud 9600",
        "module 1: input reset switch",
        "switch 1: setup mode on",
        "switch 1: key 1 -> module 2 channel 3",
        "switch 1: read settings",
        "switch 1: settings cleared",
        "switch 1: ID set to 1",
        "switch 1: baud 9600",
        "switch 1: setup mode off",
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(sim.Lines(), monitor.back()) > 0; },
                                kWatchdogMs))
        << "the simulator never reported: " << monitor.back();
    const std::vector<std::string> reported = sim.Lines();
    auto next = reported.begin();
    for (const std::string& line : monitor) {
        next = std::find(next, reported.end(), line);
        if (next == reported.end()) {
            ADD_FAILURE() << "the simulator did not report, in its place: " << line;
            break;
        }
    }
    EXPECT_TRUE(console.messages().empty()) << console.messages().front();

    console.Click("按钮_开关端口");
    EXPECT_EQ(console.Find<QAbstractButton>("按钮_开关端口")->text().toStdString(), "start");
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
    EXPECT_FALSE(std::filesystem::exists(runtime_dir + "/serialcomm/com210"))
        << "the simulator left its link behind";
}

// "kind text" of a JSON line of the monitor, or "" for a line with no frame.
std::string KindAndText(const std::string& json) {
    static const std::regex fields(R"re("kind":"([a-z_]+)","text":"([^"]*)")re");
    std::smatch m;
    return std::regex_search(json, m, fields) ? m[1].str() + " " + m[2].str() : "";
}

// Whether process `pid` has the file at `path` open.
bool Holds(pid_t pid, const std::filesystem::path& path) {
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (std::filesystem::read_symlink(fd.path(), ec) == path) {
            return true;
        }
    }
    return false;
}

TEST_F(SimulatorSession, TheMonitorOnTheTapNamesEveryCommandAndAnswerInOrder) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Lines().size() >= 2; }, kWatchdogMs));
    const auto tap = test_support::ParseSimPortLine(sim.Lines()[1], /*tap=*/true);
    ASSERT_TRUE(tap) << sim.Lines()[1];
    test_support::Process monitor(RELAY_BUS_MONITOR_PATH,
                                  {"COM" + std::to_string(tap->com), "--json"}, runtime.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(monitor.Pid(), tap->device); }, kWatchdogMs))
        << "the monitor did not open the tap";

    ClickEveryButton();
    if (HasFatalFailure()) {
        return;
    }
    // The last answer has reached the console; the monitor reads every 10 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.Lines().size() >= 29; }, kWatchdogMs))
        << monitor.Lines().size() << " lines";
    monitor.Signal(SIGINT);
    ASSERT_EQ(monitor.Wait(), 0) << monitor.Stderr();

    const std::string key_map = "key 1 -> module 2 channel 3, key 2 -> disabled, "
                                "key 3 -> disabled, key 4 -> disabled, "
                                "key 5 -> disabled, key 6 -> disabled, "
                                "key 7 -> disabled, key 8 -> disabled";
    const std::vector<std::string> expected{
        "request control: on 5, enabled none",
        "answer write registers response: 0x001F-0x0021 (3)",
        "request set scene 1: on 5, enabled none",
        "answer write registers response: 0x0190-0x0193 (4)",
        "request delete scene 1",
        "answer write registers response: 0x0190-0x0193 (4)",
        "request clear scene 1",
        "answer write registers response: 0x0190-0x0193 (4)",
        "broadcast set module-id 1",
        "request power on status: on 5",
        "answer power on status: on 5",
        "broadcast trigger scene 1",
        "request set baud 9600 (module)",
        "answer set baud 9600 (module)",
        "request set input: reset switch",
        "answer set input: reset switch",
        "request Enter Settings",
        "answer Enter Settings",
        "request Write Settings: " + key_map,
        "answer Write Settings: " + key_map,
        "request Read Settings",
        "answer Read Settings answer: " + key_map,
        "request Clear Settings",
        "answer Clear Settings",
        "broadcast Set ID 1",
        "request Set baud 9600 (switch)",
        "answer Set baud 9600 (switch)",
        "request Exit Setup",
        "answer Exit Setup",
    };
    std::vector<std::string> heard;
    for (const std::string& line : monitor.Lines()) {
        if (const std::string frame = KindAndText(line); !frame.empty()) {
            heard.push_back(frame);
        }
    }
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(monitor.Lines().back(),
              "{\"counts\":[{\"address\":0,\"requests\":3,\"answers\":0,\"unanswered\":0,"
              "\"waiting\":0,\"crc_errors\":0},{\"address\":1,\"requests\":13,\"answers\":13,"
              "\"unanswered\":0,\"waiting\":0,\"crc_errors\":0}],\"incomplete\":0,"
              "\"unframed_bytes\":0,\"other_rate_likely\":false}");
}

} // namespace
