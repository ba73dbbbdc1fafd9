// A move to a monitor of another DPI: Windows sends WM_DPICHANGED with the DPI and the place it
// suggests; the window, every control, the font and the log follow. Wine never sends it, so the
// test does.

#include "tests/win32/console_window.h"
#include "ui/win32/log_window.h"

namespace win32_test {
namespace {

class DpiChange : public ConsoleWindow {
  protected:
    // What Windows sends when the window moves to a monitor of `dpi`.
    void MoveToMonitorOf(UINT dpi) {
        RECT suggested{100, 50, 100 + ui::win32::Scaled(620, dpi),
                       50 + ui::win32::Scaled(480, dpi)};
        SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        Settle();
    }

    static int FontHeight(HWND w) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    }
    static int RowHeight(HWND w) {
        const HDC dc = GetDC(w);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        return metrics.tmHeight;
    }

    void ExpectLaidOutFor(UINT dpi) {
        SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
        EXPECT_EQ(front.dpi(), dpi);
        RECT outer{};
        GetWindowRect(window(), &outer);
        EXPECT_EQ(outer.left, 100);
        EXPECT_EQ(outer.top, 50);
        EXPECT_EQ(outer.right - outer.left, ui::win32::Scaled(620, dpi));
        EXPECT_EQ(outer.bottom - outer.top, ui::win32::Scaled(480, dpi));
        for (const auto& def : ui::WindowDefinition().controls) {
            if (def.kind == ui::Kind::Timer) {
                continue;
            }
            SCOPED_TRACE(def.name);
            const HWND w = Find(def.name);
            const RECT place = PlaceOf(def, dpi);
            const RECT r = RectInParent(w);
            EXPECT_EQ(r.left, place.left);
            EXPECT_EQ(r.top, place.top);
            EXPECT_EQ(r.right, place.right);
            if (def.kind != ui::Kind::ComboBox) { // closed as tall as its font makes it
                EXPECT_EQ(r.bottom, place.bottom);
            }
            EXPECT_EQ(FontHeight(w), -ui::win32::Scaled(11, dpi));
        }
        // The log measures and spaces its text for the new font and DPI.
        const HWND log = Find("编辑框_显示");
        const console_log::LogBox& box = ui::win32::LogWindow::Of(log)->box();
        EXPECT_EQ(box.metrics().LineHeight(), RowHeight(log));
        EXPECT_EQ(box.Margin(), ui::win32::Scaled(2, dpi));
        // Open, a combo box reaches as far down as its definition says (less Wine's pixel).
        const HWND address = Find("组合框_地址");
        OpenList(address);
        RECT closed{};
        RECT list{};
        GetWindowRect(address, &closed);
        GetWindowRect(ComboInfo(address).hwndList, &list);
        EXPECT_NEAR(list.bottom - closed.top, ui::win32::Scaled(160, dpi), 1);
        SendMessageW(address, CB_SHOWDROPDOWN, FALSE, 0);
        Settle();
    }
};

TEST_F(DpiChange, TheWindowEveryControlTheFontAndTheLogFollow) {
    const UINT start = front.dpi();
    const UINT other = start == 144 ? 96 : 144;
    front.EditBox("编辑框_显示").append("01 10 00 1F 00 03 F1 CC \r\n");
    MoveToMonitorOf(other);
    ExpectLaidOutFor(other);
    MoveToMonitorOf(120);
    ExpectLaidOutFor(120);
    MoveToMonitorOf(start);
    ExpectLaidOutFor(start);
    EXPECT_EQ(front.EditBox("编辑框_显示").text(), "01 10 00 1F 00 03 F1 CC \r\n");
}

} // namespace
} // namespace win32_test
