// The combo boxes' lists as the user sees them open: as tall as the definition says, and the
// port list's hints on the item under the pointer.

#include "tests/win32/console_window.h"

#include <commctrl.h>

namespace win32_test {
namespace {

using ComboLists = ConsoleWindow;

// The box with its list open is 160 pixels tall at 96 DPI (Wine's list gives one of them back);
// a list with fewer items than fit opens only as tall as they need. Without
// CBS_NOINTEGRALHEIGHT a list of 50 opens 30 items tall.
TEST_F(ComboLists, OpenAsTallAsTheDefinitionSays) {
    const int open_height =
        ui::win32::Scaled(ui::WindowDefinition().combo_open_height, front.dpi());
    for (const auto& def : ui::WindowDefinition().controls) {
        if (def.kind != ui::Kind::ComboBox) {
            continue;
        }
        SCOPED_TRACE(def.name);
        ClickTab(def.container == ui::Container::Page1 ? 1 : 0);
        const HWND box = Find(def.name);
        OpenList(box);
        const HWND list = ComboInfo(box).hwndList;
        RECT closed{};
        RECT open{};
        GetWindowRect(box, &closed);
        GetWindowRect(list, &open);
        const auto items = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        const auto item_height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        RECT client{};
        GetClientRect(list, &client);
        if (items * item_height > client.bottom) {
            EXPECT_NEAR(open.bottom - closed.top, open_height, 1) << items << " items";
        } else {
            EXPECT_LE(open.bottom - closed.top, open_height) << items << " items";
        }
        SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
        Settle();
    }
}

BOOL CALLBACK FindShownTip(HWND w, LPARAM found) {
    if (ClassOf(w) == "tooltips_class32" && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
    }
    return TRUE;
}

class PortListHints : public ConsoleWindow {
  protected:
    // The tooltip shown by this thread, or nothing.
    static HWND ShownTip() {
        HWND shown = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindShownTip, reinterpret_cast<LPARAM>(&shown));
        return shown;
    }
    static std::string TipText(HWND tip, HWND list) {
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = list;
        tool.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        return ui::win32::Utf8(text);
    }
    // Rests the pointer on row `row` of the open list; the hint shown there, once it shows.
    std::string HintAt(HWND list, int row) {
        RECT item{};
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(list, &at);
        MovePointer(at);
        std::string shown;
        WaitFor([&] {
            const HWND tip = ShownTip();
            shown = tip != nullptr ? TipText(tip, list) : "";
            return !shown.empty();
        });
        return shown;
    }
    void MovePointer(POINT screen) {
        SetCursorPos(screen.x, screen.y);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &input, sizeof(INPUT));
        Settle();
    }
};

TEST_F(PortListHints, ShowTheDeviceOfTheItemUnderThePointer) {
    const HWND ports = Find("组合框_串口");
    // Hints come with the refill as the list opens, like the ports.
    port_map.values->push_back({"\\Device\\USBSER000", std::string("COM12") + '\0',
                                "USB-SERIAL CH340 (COM12), wch.cn, USB\\VID_1A86&PID_7523"});
    OpenList(ports);
    const HWND list = ComboInfo(ports).hwndList;
    EXPECT_EQ(HintAt(list, 2), "USB-SERIAL CH340 (COM12), wch.cn, USB\\VID_1A86&PID_7523");
    EXPECT_EQ(HintAt(list, 0), "\\Device\\Serial0");
    EXPECT_EQ(HintAt(list, 1), "/dev/pts/4");

    SendMessageW(ports, CB_SHOWDROPDOWN, FALSE, 0);
    Settle();
    EXPECT_EQ(ShownTip(), nullptr) << "the hint goes with the list";
}

} // namespace
} // namespace win32_test
