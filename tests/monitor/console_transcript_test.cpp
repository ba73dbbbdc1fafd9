// Every command the console sends, built by the console itself (its handlers, clicked through
// the in-memory window), and the answers the devices give, as the monitor shows them: the text
// lines and the JSON lines of a whole session, then its counts.

#include "frame/frame.h"
#include "monitor/listener.h"
#include "tests/fakes/fake_control_lookup.h"
#include "tests/fakes/fake_pcomm.h"
#include "tests/fakes/fake_port_map.h"
#include "tests/fakes/fake_tool.h"
#include "ui/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using fakes::At;
using frame::Byte;
using frame::Frame;

// The answer a device gives: a function 16 write response, an echo, the Read Settings answer,
// or nothing (to address 0).
enum class Answer { None, Written, Echo, KeyMap };

// One step of the session: pick the scene-mode radio named by radio when it is not empty, click
// button, then feed the monitor the answer kind given here.
struct Step {
    // An empty string means no radio is picked; Session tests this through std::string, so it must
    // never be null.
    const char* radio; // the scene mode to pick first, if any
    const char* button;
    Answer answer;
};

// The order is the transcript's order: each step yields one request line, and the expected lines
// are listed in the same sequence. The three None steps are the ones sent to address 0, which is
// why the counts show 3 broadcasts with no answers and 13 requests with 13 answers at address 1.
const Step kSteps[] = {
    {"", "按钮_控制", Answer::Written},
    {"单选框1", "按钮_场景", Answer::Written},
    {"单选框2", "按钮_场景", Answer::Written},
    {"单选框3", "按钮_场景", Answer::Written},
    {"单选框4", "按钮_场景", Answer::None},
    {"单选框5", "按钮_场景", Answer::Echo},
    {"", "触发场景", Answer::None},
    {"", "按钮_设置波特率", Answer::Echo},
    {"", "按钮_设置输入口", Answer::Echo},
    {"", "进入设置", Answer::Echo},
    {"", "写入设置", Answer::Echo},
    {"", "读取设置", Answer::KeyMap},
    {"", "清空设置", Answer::Echo},
    {"", "设置开关地址", Answer::None},
    {"", "设置开关波特率", Answer::Echo},
    {"", "退出设置", Answer::Echo},
};

// Written here from the devices' description, not taken from bus/.
Frame AnswerTo(const Frame& request, Answer answer) {
    // Every enumerator is handled inside the switch or just after it, so adding a new Answer kind
    // needs a case here.
    switch (answer) {
    case Answer::None:
        return {};
    case Answer::Echo:
        return request;
    // The write response repeats the request's first six bytes, then SealFrame fills the last two.
    // For example, the request 01 10 00 1F 00 03 ... gives 01 10 00 1F 00 03 B1 CE, the line the
    // transcript expects at 12:00:00.020.
    case Answer::Written: {
        Frame f(8, 0); // address, function, first register and count, then the CRC
        std::copy_n(request.begin(), 6, f.begin());
        frame::SealFrame(f);
        return f;
    }
    // This case leaves the switch so that the Read Settings answer is built below.
    case Answer::KeyMap:
        break;
    }
    // Only the first two entries are set: key 1 points at module 2 channel 3, and the zero entries
    // read back as disabled, matching kKeyMap. The answer is addressed to whoever the request went
    // to and uses function 0x05, as the transcript's 01 FE EF 05 02 03 line shows.
    std::array<Byte, 16> key_map{};
    key_map[0] = 2;
    key_map[1] = 3;
    return frame::CommandFrame(request[0], frame::kSwitchHead, 0x05, key_map);
}

// The reads of the session: each command 100 ms after the one before, its answer 20 ms after it.
struct TimedRead {
    // Milliseconds since the first command. Transcript turns them into times with At, so 0 shows
    // as 12:00:00.000.
    std::int64_t ms;
    Frame bytes;
};

// Drives the real console through fake window, message box, serial and port-map objects. It
// returns every frame on the wire in time order, with each request followed by its answer when
// there is one.
std::vector<TimedRead> Session() {
    fakes::FakeControlLookup window;
    fakes::FakeMessageBox messages;
    fakes::FakePcomm pcomm;
    fakes::FakePortMap port_map = fakes::FakePortMap::WithPorts({"COM3"});
    ui::Console console{window, messages, pcomm, port_map};
    const auto click = [&](const std::string& name) { console.Handler(ui::FindControl(name))(); };
    // The state of the README's examples: module 1, scene 1, every channel enabled, channels 1
    // and 3 on; switch 1 with key 1 on module 2, channel 3.
    console.WindowCreated();
    window.combo("组合框_串口").select("COM3");
    click("按钮_开关端口");
    click("全能");
    click("通道1");
    click("通道3");
    // Index 2 and index 3 give key 1's module 2 and channel 3, which appear in every Settings line
    // as "key 1 -> module 2 channel 3".
    window.combo("模块地址1").setSelectedIndex(2);
    window.combo("模块通道1").setSelectedIndex(3);

    std::vector<TimedRead> reads;
    std::int64_t ms = 0;
    for (const Step& step : kSteps) {
        // The window's radio is set and the console's own handler for it is run, so the scene
        // button that follows works on the chosen mode.
        if (!std::string(step.radio).empty()) {
            window.radio(step.radio).click();
            click(step.radio);
        }
        click(step.button);
        // The request is whatever the click just wrote. This relies on each click writing exactly
        // one frame, which the count check after the loop confirms.
        const Frame request = pcomm.Writes().back().bytes;
        reads.push_back({ms, request});
        // An empty frame from AnswerTo means the device stays silent, so no read is added.
        if (const Frame answer = AnswerTo(request, step.answer); !answer.empty()) {
            reads.push_back({ms + 20, answer});
        }
        // Commands are 100 ms apart. That is why a request after an answered one shows a gap of
        // +80 ms and one after a broadcast shows +100 ms.
        ms += 100;
    }
    // If a click wrote no frame or more than one, this count differs from the sixteen steps, and
    // the requests taken with back() would be misaligned.
    EXPECT_EQ(pcomm.Writes().size(), std::size(kSteps));
    return reads;
}

// Runs a fresh session and passes each read to a listener set for 9600 baud, in text or JSON form
// depending on json. It returns the captured output lines, with the count lines that Finish adds
// coming last.
std::vector<std::string> Transcript(bool json) {
    fakes::CapturedOutput output;
    monitor::Listener listener({9600, json}, output);
    std::int64_t last = 0;
    for (const TimedRead& read : Session()) {
        listener.Read(At(read.ms), read.bytes);
        last = read.ms;
    }
    // Finish is called a second after the last read. The transcripts expect the counts only after
    // every frame line, with no unanswered or waiting requests.
    listener.Finish(At(last + 1000));
    return output.lines;
}

// Written once and shared by both transcripts, since Write Settings, its echo and the Read
// Settings answer all describe the same key map.
const std::string kKeyMap = "key 1 -> module 2 channel 3, key 2 -> disabled, key 3 -> disabled"
                            ", key 4 -> disabled, key 5 -> disabled, key 6 -> disabled"
                            ", key 7 -> disabled, key 8 -> disabled";

// One string per line of output, split where it is long.
const std::vector<std::string> kTextTranscript{
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    "12:00:00.000          -  @1   request    control: on 1 3, enabled 1-16 | 01 10 00 1F 00 03 06 "
    "FF FF 00 05 00 C9 07 69 | CRC good",
    "12:00:00.020     +20 ms  @1   answer     write registers response: 0x001F-0x0021 (3) | 01 10 "
    "00 1F 00 03 B1 CE | CRC good",
    "12:00:00.100     +80 ms  @1   request    set scene 1: on 1 3, enabled 1-16 | 01 10 01 90 00 "
    "04 08 01 01 FF FF 00 05 00 C9 76 3A | CRC good",
    "12:00:00.120     +20 ms  @1   answer     write registers response: 0x0190-0x0193 (4) | 01 10 "
    "01 90 00 04 C0 1B | CRC good",
    "12:00:00.200     +80 ms  @1   request    delete scene 1 | 01 10 01 90 00 04 08 01 02 00 00 00 "
    "00 00 C9 55 20 | CRC good",
    "12:00:00.220     +20 ms  @1   answer     write registers response: 0x0190-0x0193 (4) | 01 10 "
    "01 90 00 04 C0 1B | CRC good",
    "12:00:00.300     +80 ms  @1   request    clear scene 1 | 01 10 01 90 00 04 08 01 03 00 00 00 "
    "00 00 C9 45 E0 | CRC good",
    "12:00:00.320     +20 ms  @1   answer     write registers response: 0x0190-0x0193 (4) | 01 10 "
    "01 90 00 04 C0 1B | CRC good",
    "12:00:00.400     +80 ms  @0   broadcast  set module-id 1 | 00 FD DF 01 01 00 C9 0B 54 | CRC "
    "good",
    "12:00:00.500    +100 ms  @1   request    power on status: on 1 3 | 01 FD DF 02 00 05 00 C9 17 "
    "F0 | CRC good",
    "12:00:00.520     +20 ms  @1   answer     power on status: on 1 3 | 01 FD DF 02 00 05 00 C9 17 "
    "F0 | CRC good",
    "12:00:00.600     +80 ms  @0   broadcast  trigger scene 1 | 00 10 00 07 00 02 04 00 01 00 01 "
    "26 B5 | CRC good",
    "12:00:00.700    +100 ms  @1   request    set baud 9600 (module) | 01 FD DF 03 00 00 C9 4B EC "
    "| CRC good",
    "12:00:00.720     +20 ms  @1   answer     set baud 9600 (module) | 01 FD DF 03 00 00 C9 4B EC "
    "| CRC good",
    "12:00:00.800     +80 ms  @1   request    set input: reset switch | 01 FD DF 04 00 00 C9 4A 98 "
    "| CRC good",
    "12:00:00.820     +20 ms  @1   answer     set input: reset switch | 01 FD DF 04 00 00 C9 4A 98 "
    "| CRC good",
    "12:00:00.900     +80 ms  @1   request    Enter Settings | 01 FE EF 06 01 00 C9 5A D7 | CRC "
    "good",
    "12:00:00.920     +20 ms  @1   answer     Enter Settings | 01 FE EF 06 01 00 C9 5A D7 | CRC "
    "good",
    "12:00:01.000     +80 ms  @1   request    Write Settings: " + kKeyMap +
        " | 01 FE EF 02 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 AA 38 | CRC good",
    "12:00:01.020     +20 ms  @1   answer     Write Settings: " + kKeyMap +
        " | 01 FE EF 02 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 AA 38 | CRC good",
    "12:00:01.100     +80 ms  @1   request    Read Settings | 01 FE EF 05 01 00 C9 5A 93 | CRC "
    "good",
    "12:00:01.120     +20 ms  @1   answer     Read Settings answer: " + kKeyMap +
        " | 01 FE EF 05 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 1F 4C | CRC good",
    "12:00:01.200     +80 ms  @1   request    Clear Settings | 01 FE EF 04 00 00 C9 0A AF | CRC "
    "good",
    "12:00:01.220     +20 ms  @1   answer     Clear Settings | 01 FE EF 04 00 00 C9 0A AF | CRC "
    "good",
    "12:00:01.300     +80 ms  @0   broadcast  Set ID 1 | 00 FE EF 01 01 00 C9 4B 63 | CRC good",
    "12:00:01.400    +100 ms  @1   request    Set baud 9600 (switch) | 01 FE EF 03 00 00 C9 0B DB "
    "| CRC good",
    "12:00:01.420     +20 ms  @1   answer     Set baud 9600 (switch) | 01 FE EF 03 00 00 C9 0B DB "
    "| CRC good",
    "12:00:01.500     +80 ms  @1   request    Exit Setup | 01 FE EF 06 00 00 C9 0B 17 | CRC good",
    "12:00:01.520     +20 ms  @1   answer     Exit Setup | 01 FE EF 06 00 00 C9 0B 17 | CRC good",
    "counts:",
    "  address  requests  answers  unanswered  waiting  CRC errors",
    "        0         3        0           0        0           0  (broadcasts)",
    "        1        13       13           0        0           0",
    "  frames cut short: 0, bytes in no frame: 0",
};

// The same twenty-eight events as the text lines, with one JSON object per line. gap_ms is null
// only for the first frame, and the final object carries the counts that the text form prints as a
// table.
const std::vector<std::string> kJsonTranscript{
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
    "{\"time\":\"2026-12-11T12:00:00.000+01:00\",\"gap_ms\":null,\"address\":1,\"kind\":"
    "\"request\",\"text\":\"control: on 1 3, enabled 1-16\",\"bytes\":\"01 10 00 1F 00 03 06 FF FF "
    "00 05 00 C9 07 69\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.020+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"write registers response: 0x001F-0x0021 (3)\",\"bytes\":\"01 10 00 1F 00 03 B1 "
    "CE\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.100+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"set scene 1: on 1 3, enabled 1-16\",\"bytes\":\"01 10 01 90 00 04 08 01 01 FF FF "
    "00 05 00 C9 76 3A\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.120+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"write registers response: 0x0190-0x0193 (4)\",\"bytes\":\"01 10 01 90 00 04 C0 "
    "1B\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.200+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"delete scene 1\",\"bytes\":\"01 10 01 90 00 04 08 01 02 00 00 00 00 00 C9 55 "
    "20\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.220+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"write registers response: 0x0190-0x0193 (4)\",\"bytes\":\"01 10 01 90 00 04 C0 "
    "1B\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.300+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"clear scene 1\",\"bytes\":\"01 10 01 90 00 04 08 01 03 00 00 00 00 00 C9 45 "
    "E0\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.320+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"write registers response: 0x0190-0x0193 (4)\",\"bytes\":\"01 10 01 90 00 04 C0 "
    "1B\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.400+01:00\",\"gap_ms\":80,\"address\":0,\"kind\":"
    "\"broadcast\",\"text\":\"set module-id 1\",\"bytes\":\"00 FD DF 01 01 00 C9 0B "
    "54\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.500+01:00\",\"gap_ms\":100,\"address\":1,\"kind\":\"request\","
    "\"text\":\"power on status: on 1 3\",\"bytes\":\"01 FD DF 02 00 05 00 C9 17 "
    "F0\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.520+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"power on status: on 1 3\",\"bytes\":\"01 FD DF 02 00 05 00 C9 17 "
    "F0\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.600+01:00\",\"gap_ms\":80,\"address\":0,\"kind\":"
    "\"broadcast\",\"text\":\"trigger scene 1\",\"bytes\":\"00 10 00 07 00 02 04 00 01 00 01 26 "
    "B5\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.700+01:00\",\"gap_ms\":100,\"address\":1,\"kind\":\"request\","
    "\"text\":\"set baud 9600 (module)\",\"bytes\":\"01 FD DF 03 00 00 C9 4B EC\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.720+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"set baud 9600 (module)\",\"bytes\":\"01 FD DF 03 00 00 C9 4B EC\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.800+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"set input: reset switch\",\"bytes\":\"01 FD DF 04 00 00 C9 4A "
    "98\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.820+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"set input: reset switch\",\"bytes\":\"01 FD DF 04 00 00 C9 4A "
    "98\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.900+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"Enter Settings\",\"bytes\":\"01 FE EF 06 01 00 C9 5A D7\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:00.920+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"Enter Settings\",\"bytes\":\"01 FE EF 06 01 00 C9 5A D7\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.000+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"Write Settings: " +
        kKeyMap +
        "\",\"bytes\":\"01 FE EF 02 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 AA "
        "38\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.020+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"Write Settings: " +
        kKeyMap +
        "\",\"bytes\":\"01 FE EF 02 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 AA "
        "38\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.100+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"Read Settings\",\"bytes\":\"01 FE EF 05 01 00 C9 5A 93\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.120+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"Read Settings answer: " +
        kKeyMap +
        "\",\"bytes\":\"01 FE EF 05 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 1F "
        "4C\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.200+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"Clear Settings\",\"bytes\":\"01 FE EF 04 00 00 C9 0A AF\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.220+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"Clear Settings\",\"bytes\":\"01 FE EF 04 00 00 C9 0A AF\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.300+01:00\",\"gap_ms\":80,\"address\":0,\"kind\":"
    "\"broadcast\",\"text\":\"Set ID 1\",\"bytes\":\"00 FE EF 01 01 00 C9 4B 63\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.400+01:00\",\"gap_ms\":100,\"address\":1,\"kind\":\"request\","
    "\"text\":\"Set baud 9600 (switch)\",\"bytes\":\"01 FE EF 03 00 00 C9 0B DB\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.420+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"Set baud 9600 (switch)\",\"bytes\":\"01 FE EF 03 00 00 C9 0B DB\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.500+01:00\",\"gap_ms\":80,\"address\":1,\"kind\":\"request\","
    "\"text\":\"Exit Setup\",\"bytes\":\"01 FE EF 06 00 00 C9 0B 17\",\"crc_ok\":true}",
    "{\"time\":\"2026-12-11T12:00:01.520+01:00\",\"gap_ms\":20,\"address\":1,\"kind\":\"answer\","
    "\"text\":\"Exit Setup\",\"bytes\":\"01 FE EF 06 00 00 C9 0B 17\",\"crc_ok\":true}",
    "{\"counts\":[{\"address\":0,\"requests\":3,\"answers\":0,\"unanswered\":0,\"waiting\":0,\"crc_"
    "errors\":0},{\"address\":1,\"requests\":13,\"answers\":13,\"unanswered\":0,\"waiting\":0,"
    "\"crc_errors\":0}],\"incomplete\":0,\"unframed_bytes\":0,\"other_rate_likely\":false}",
};

// The whole list is compared at once, so any change to a command's bytes, its wording, its spacing
// or the order of events fails here.
TEST(ConsoleTranscript, TextLinesNameEveryCommandAndAnswerInOrder) {
    EXPECT_EQ(Transcript(false), kTextTranscript);
}

// Built from a separate session run, so both tests check that the console produces the same frames
// each time as well as the formatting.
TEST(ConsoleTranscript, JsonLinesCarryTheSameInTheirFields) {
    EXPECT_EQ(Transcript(true), kJsonTranscript);
}

} // namespace
