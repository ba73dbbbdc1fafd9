// The rules each kind of control keeps for the handlers, checked on the real Win32 controls
// with real clicks and keys.

#include "frame/hex_text.h"
#include "relay/relay_frames.h"
#include "tests/win32/console_window.h"

#include <set>

namespace win32_test {
namespace {

// Runs the real frame builder and hex formatter, so the tests compare the preview box with what
// relay::BuildControlFrame gives for this address and these masks, not with a fixed byte string.
std::string ControlFrameText(frame::Byte address, std::uint32_t enables, std::uint32_t states) {
    return frame::ToHexText(relay::BuildControlFrame(address, enables, states));
}

using ControlRules = ConsoleWindow;

// A real click flips the box before its handler runs, so the handler sees the new state. The first
// click sets bit 0 of ChannelEnables (0x0001) and fills the control preview for address 1, and the
// second click clears the bit. Checking 使能2 from code changes both the Win32 box and the adapter's
// reading, but the masks stay 0 because no handler runs.
TEST_F(ControlRules, CheckBoxTogglesBeforeItsHandlerAndWritingRunsNone) {
    Click("使能1");
    EXPECT_TRUE(Checked("使能1"));
    EXPECT_EQ(console->masks().ChannelEnables, 0x0001u);
    EXPECT_EQ(Text("编辑框_控制"), ControlFrameText(1, 0x0001, 0));
    Click("使能1");
    EXPECT_FALSE(Checked("使能1"));
    EXPECT_EQ(console->masks().ChannelEnables, 0u);

    // Settle lets any message posted by setChecked run, so an unchanged mask here means no handler
    // ran at all, not one that was still waiting.
    front.CheckBox("使能2").setChecked(true);
    Settle();
    EXPECT_TRUE(Checked("使能2"));
    EXPECT_TRUE(front.CheckBox("使能2").checked());
    EXPECT_EQ(console->masks().ChannelEnables, 0u);
}

// Clicking 单选框3 unchecks 单选框1. 汉化 lies in another group: checking it leaves 单选框3 checked, and 单选框5
// then clears 单选框3 but not 汉化. A second click on the already checked 汉化 leaves it checked.
TEST_F(ControlRules, RadioClickChecksItAndClearsOnlyItsOwnGroup) {
    Click("单选框3");
    EXPECT_TRUE(Checked("单选框3"));
    EXPECT_FALSE(Checked("单选框1"));
    EXPECT_TRUE(front.RadioButton("单选框3").checked());
    // The click ran the handler, which renamed the scene button.
    EXPECT_EQ(Caption("按钮_场景"), "clear scene");

    Click("汉化");
    EXPECT_TRUE(Checked("汉化"));
    EXPECT_TRUE(Checked("单选框3"));
    Click("单选框5");
    EXPECT_TRUE(Checked("汉化"));
    EXPECT_TRUE(Checked("单选框5"));
    EXPECT_FALSE(Checked("单选框3"));
    Click("汉化");
    EXPECT_TRUE(Checked("汉化"));
}

// Adapter rules. An empty box reports -1 and ignores any selection. Adding items selects nothing.
// itemText outside 0..count-1 gives "". A clear resets the selection to -1 and empties the shown
// text.
TEST_F(ControlRules, ComboBoxSelectionRulesOfTheAdapter) {
    controls::ComboBox& ports = front.ComboBox("组合框_串口");
    ports.clear();
    EXPECT_EQ(ports.count(), 0);
    EXPECT_EQ(ports.selectedIndex(), -1);
    ports.setSelectedIndex(3); // nothing to select in an empty box
    EXPECT_EQ(ports.selectedIndex(), -1);

    ports.addItem("COM9");
    ports.addItem("COM10");
    EXPECT_EQ(ports.selectedIndex(), -1);
    EXPECT_EQ(Text("组合框_串口"), "");
    EXPECT_EQ(ports.itemText(-1), "");
    EXPECT_EQ(ports.itemText(2), "");
    EXPECT_EQ(ports.itemText(1), "COM10");

    // With two items, index 7 is clamped to the last item, 1, instead of being ignored as it was
    // in the empty box.
    ports.setSelectedIndex(7);
    EXPECT_EQ(ports.selectedIndex(), 1);
    EXPECT_EQ(Text("组合框_串口"), "COM10");
    ports.setSelectedIndex(-1);
    EXPECT_EQ(ports.selectedIndex(), -1);
    EXPECT_EQ(Text("组合框_串口"), "");

    // Adding an item after a selection keeps index 0 selected.
    ports.setSelectedIndex(0);
    ports.addItem("COM11");
    EXPECT_EQ(ports.selectedIndex(), 0);
    ports.clear();
    EXPECT_EQ(ports.selectedIndex(), -1);
    EXPECT_EQ(Text("组合框_串口"), "");

    // Selecting from code runs no handler.
    front.ComboBox("组合框_地址").setSelectedIndex(4);
    // Index 4 shows "5". The control preview stays empty after Settle, so no handler ran, even
    // late.
    Settle();
    EXPECT_EQ(Text("组合框_地址"), "5");
    EXPECT_EQ(Text("编辑框_控制"), "");
}

// Picking index 2 from the dropped list runs the handler, which builds the frame for address 3
// (the item's text, as index 4 read "5" above) with both masks 0.
TEST_F(ControlRules, APickFromTheListRunsTheHandlerTypingDoesNot) {
    PickFromList("组合框_地址", 2);
    EXPECT_EQ(Selected("组合框_地址"), 2);
    EXPECT_EQ(Text("编辑框_控制"), ControlFrameText(3, 0, 0));

    // Typing runs no handler and adds no item.
    front.EditBox("编辑框_场景").setText("");
    // Clicking the combo's own edit field (hwndItem) sends the keys below into its typed text, not
    // into the list.
    Click(ComboInfo(Find("组合框_场景")).hwndItem);
    Type(L"7");
    Key(VK_RETURN);
    Key(VK_TAB);
    // The scene combo still holds 50 items, and the scene preview stays empty after Enter and Tab.
    EXPECT_EQ(front.ComboBox("组合框_场景").count(), 50);
    EXPECT_EQ(Text("编辑框_场景"), "");
}

// A port added to port_map is stored with a trailing NUL. Opening the list makes the console read
// the map once more (reads + 1) before the list shows. The dropped list therefore already has 3
// items, with "COM12" at index 2 without the NUL, and no item selected.
TEST_F(ControlRules, PortListIsRefilledBeforeItOpens) {
    const HWND ports = Find("组合框_串口");
    port_map.values->push_back(
        {"\\Device\\USBSER000", std::string("COM12") + '\0', "\\Device\\USBSER000"});
    const int reads = port_map.reads;
    OpenList(ports);
    EXPECT_EQ(port_map.reads, reads + 1);
    // The list the user sees already holds the new port.
    const HWND list = ComboInfo(ports).hwndList;
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(front.ComboBox("组合框_串口").itemText(2), "COM12");
    EXPECT_EQ(Selected("组合框_串口"), -1);
    // Closes the dropped list so the window is left with no list open.
    SendMessageW(ports, CB_SHOWDROPDOWN, FALSE, 0);
    Settle();
}

// A caption set from code reads back the same through the adapter and through the window. Clicking
// 通道5 runs its handler, which renames it and sets ChannelStates to 0x0010: channel 5 is bit 4.
TEST_F(ControlRules, ButtonCaptionReadsBackAsWritten) {
    front.PushButton("通道12").setCaption("Channel 12 (on)");
    EXPECT_EQ(front.PushButton("通道12").caption(), "Channel 12 (on)");
    EXPECT_EQ(Caption("通道12"), "Channel 12 (on)");
    Click("通道5");
    EXPECT_EQ(Caption("通道5"), "Channel 5 (on)");
    EXPECT_EQ(console->masks().ChannelStates, 0x0010u);
}

// For both preview boxes, End, typed text, Backspace and Delete change nothing, while text set
// from code still reads back through the window and the adapter.
TEST_F(ControlRules, PreviewBoxesAreReadOnlyAndWhite) {
    for (const char* name : {"编辑框_控制", "编辑框_场景"}) {
        SCOPED_TRACE(name);
        front.EditBox(name).setText("01 02 03 ");
        Click(name);
        Key(VK_END);
        Type(L"AB");
        Key(VK_BACK);
        Key(VK_DELETE);
        EXPECT_EQ(Text(name), "01 02 03 ");
        EXPECT_EQ(front.EditBox(name).text(), "01 02 03 ");

        // Read-only edits ask for the static colours: the window answers white.
        const HDC dc = GetDC(Find(name));
        // Asks the parent for the colour as the edit itself would, then reads the brush's colour
        // back with GetObjectW, which fills a LOGBRUSH for a brush handle.
        const auto brush = static_cast<HBRUSH>(reinterpret_cast<HGDIOBJ>(
            SendMessageW(window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(Find(name)))));
        LOGBRUSH colour{};
        GetObjectW(brush, sizeof colour, &colour);
        EXPECT_EQ(colour.lbColor, RGB(255, 255, 255));
        ReleaseDC(Find(name), dc);
    }
}

// Text the user typed stays. append adds at the end even with the caret moved to Home, so "note"
// comes first and the appended lines follow it.
TEST_F(ControlRules, LogAppendsAtTheEndAndKeepsWhatTheUserTyped) {
    controls::EditBox& log = front.EditBox("编辑框_显示");
    const HWND box = Find("编辑框_显示");
    Click(box);
    Type(L"note");
    Key(VK_HOME);
    log.append("port opened: COM3 9600\r\n");
    log.append("01 02 \r\n");
    EXPECT_EQ(log.text(), "noteport opened: COM3 9600\r\n01 02 \r\n");
    // Two CR LFs give 3 lines, because EM_GETLINECOUNT counts the empty line after the last CR LF.
    EXPECT_EQ(SendMessageW(box, EM_GETLINECOUNT, 0, 0), 3);

    // caretToEnd leaves an empty selection at the text's length, so the "x" typed next lands after
    // the last line.
    log.caretToEnd();
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, static_cast<DWORD>(GetWindowTextLengthW(box)));
    EXPECT_EQ(end, start);
    Type(L"x");
    Key(VK_RETURN);
    EXPECT_EQ(log.text(), "noteport opened: COM3 9600\r\n01 02 \r\nx\r\n") << "Enter makes CR LF";

    // setText replaces everything, including the user's earlier typing.
    log.setText("A\r\nB\r\n");
    EXPECT_EQ(log.text(), "A\r\nB\r\n");
}

// setPeriod reads back what was set, including a repeated value and 0. Opening the port starts the
// console's poll at 10 ms. A negative period reads back as 0, and a byte queued after that is
// still absent from the log 50 ms later.
TEST_F(ControlRules, TimerRunsAtItsPeriodAndStops) {
    controls::Timer& timer = front.Timer("时钟_接收数据");
    timer.setPeriod(1000);
    EXPECT_EQ(timer.period(), 1000);
    timer.setPeriod(1000);
    EXPECT_EQ(timer.period(), 1000);
    timer.setPeriod(0);
    EXPECT_EQ(timer.period(), 0);

    // The console's own poll: open a port, and the bytes waiting on it reach the log.
    front.ComboBox("组合框_串口").setSelectedIndex(0);
    Click("按钮_开关端口");
    EXPECT_EQ(timer.period(), 10);
    EXPECT_EQ(Text("编辑框_显示"), "port opened: COM3 9600\r\n");
    pcomm.incoming.push_back({0xAA, 0x10, 0x00});
    // The bytes arrive on a timer tick, not at once, so the test waits for the log to end with
    // them.
    EXPECT_TRUE(WaitFor([this] { return Text("编辑框_显示").ends_with("AA 10 00 \r\n"); }));

    timer.setPeriod(-5);
    EXPECT_EQ(timer.period(), 0);
    pcomm.incoming.push_back({0x01});
    Sleep(50);
    Settle();
    EXPECT_EQ(Text("编辑框_显示").find("01 \r\n"), std::string::npos);
}

// The name of the control a window belongs to (a combo box's own field is the box).
std::string ControlOf(const ui::win32::Win32Front& front, HWND w) {
    // Climbs from the window through its parents and returns the first defined control whose
    // handle matches. The climb maps a combo box's inner edit field to the combo box. Timers are
    // skipped.
    for (; w != nullptr; w = GetParent(w)) {
        for (const auto& def : ui::WindowDefinition().controls) {
            if (def.kind != ui::Kind::Timer && front.control(def.name) == w) {
                return def.name;
            }
        }
    }
    return "<none>";
}

// On each tab page, 120 Tab presses from the port button collect every control the focus reaches.
// When shown, buttons, check boxes, combo boxes, the log and both previews must be reached, and
// any other kind never. Of the radios, only 汉化 and those the definition checks must be reached.
TEST_F(ControlRules, TabReachesButtonsChecksRadiosCombosAndEditBoxesOnly) {
    using ui::Kind;
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ClickTab(page);
        Click("按钮_开关端口");
        std::set<std::string> reached;
        for (int press = 0; press < 120; ++press) {
            Key(VK_TAB);
            reached.insert(ControlOf(front, GetFocus()));
        }
        for (const auto& def : ui::WindowDefinition().controls) {
            // A control counts as shown unless it belongs to the other page, so controls outside
            // both pages count on either page.
            const bool shown =
                def.container != (page == 0 ? ui::Container::Page1 : ui::Container::Page0);
            bool expected = false;
            switch (def.kind) {
            case Kind::PushButton:
            case Kind::CheckBox:
            case Kind::ComboBox:
            case Kind::LogBox:
            case Kind::PreviewBox:
                expected = shown;
                break;
            case Kind::RadioButton:
                expected = shown && (def.name == "汉化" || def.checked);
                break;
            default:
                break;
            }
            // Radios not expected are not asserted either way. Only the expected ones must appear
            // in the set.
            if (def.kind != Kind::RadioButton || expected) {
                EXPECT_EQ(reached.contains(def.name), expected) << def.name;
            }
        }
        // Focus never lands on a window that belongs to no defined control.
        EXPECT_FALSE(reached.contains("<none>"));
    }
}

} // namespace
} // namespace win32_test
