// Looks into a running console's window from outside, for the end-to-end run under Wine:
//   window-probe centre <control>      screen point of the control's centre: "x y"
//   window-probe arrow <combo box>     screen point of the box's drop-down arrow
//   window-probe item <combo box> <n>  screen point of row n of the box's open list
//   window-probe text <control>        the control's text, UTF-8
//   window-probe frame                 the window's outer rectangle: "x y width height"
//   window-probe client                the window's client area on the screen, the same way
//   window-probe close                 closes the window, as its close button does
//   window-probe fonts                 the faces the system draws the message font and the title
//                                      font in, one a line (under Wine, faces of this machine);
//                                      works without the window
//   window-probe chinese               whether the Chinese text of the window and of the message
//                                      box titles draws: 汉化 in its button's font, 信息： and 错误
//                                      in the title font (exit 1 when a character shows as the box
//                                      of a missing glyph)
//   window-probe layout                the window's DPI ("dpi 144"), then every control that is
//                                      not where the definition puts it at that DPI (exit 1)
// Exit code 1 while the window is not there.

#include "tests/win32/definition_place.h"
#include "ui/win32/win32_front.h"
#include "ui/win32/win32_text.h"
#include "ui/window_definition.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND ControlWindow(HWND window, const std::string& name) {
    const auto& controls = ui::WindowDefinition().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == name) {
            return GetDlgItem(window, ui::win32::kFirstControlId + static_cast<int>(i));
        }
    }
    return nullptr;
}

// The pixels of one character drawn in `font`.
std::vector<COLORREF> Drawn(HFONT font, wchar_t c) {
    constexpr int kSize = 64;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSize;
    info.bmiHeader.biHeight = -kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    const HGDIOBJ old_font = SelectObject(dc, font);
    const RECT all{0, 0, kSize, kSize};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOutW(dc, 0, 0, &c, 1);
    GdiFlush();
    const auto* pixels = static_cast<const COLORREF*>(bits);
    std::vector<COLORREF> out(pixels, pixels + static_cast<std::ptrdiff_t>(kSize) * kSize);
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

// Whether `font`, with the fonts linked behind it, has a glyph of its own for every character of
// `text`: none may look like U+E000, which no font here has.
bool DrawsAll(HFONT font, const std::wstring& text) {
    const std::vector<COLORREF> missing = Drawn(font, L'\xE000');
    for (wchar_t c : text) {
        if (Drawn(font, c) == missing) {
            return false;
        }
    }
    return true;
}

// The full name of the face the system draws `font` with ("DejaVu Sans Bold"), which is what
// Wine looks its links up by; GetTextFace would give the name asked for.
std::wstring FaceOf(const LOGFONTW& font) {
    const HFONT handle = CreateFontIndirectW(&font);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, handle);
    std::vector<char> buffer(GetOutlineTextMetricsW(dc, 0, nullptr));
    auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    std::wstring face;
    if (!buffer.empty() && GetOutlineTextMetricsW(dc, static_cast<UINT>(buffer.size()), outline)) {
        face = reinterpret_cast<const wchar_t*>(
            buffer.data() + reinterpret_cast<std::uintptr_t>(outline->otmpFaceName));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(handle);
    return face;
}

// A control's text; GetWindowText would not ask a window of another process for it.
std::wstring WindowTextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

int Point(int x, int y) {
    std::printf("%d %d\n", x, y);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    ui::win32::DeclareDpiAwareness(); // the console's pixels, not a scaled view of them
    const std::string command = argc > 1 ? ui::win32::Utf8(argv[1]) : "frame";
    if (command == "fonts") {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        const std::wstring message = FaceOf(metrics.lfMessageFont);
        const std::wstring title = FaceOf(metrics.lfCaptionFont);
        std::printf("%s\n", ui::win32::Utf8(message).c_str());
        if (title != message) {
            std::printf("%s\n", ui::win32::Utf8(title).c_str());
        }
        return message.empty() || title.empty() ? 1 : 0;
    }
    const HWND window = FindWindowW(ui::win32::kWindowClass, nullptr);
    if (window == nullptr || !IsWindowVisible(window)) {
        return 1;
    }
    if (command == "frame") {
        RECT r{};
        GetWindowRect(window, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (command == "client") {
        RECT r{};
        GetClientRect(window, &r);
        POINT corner{0, 0};
        ClientToScreen(window, &corner);
        std::printf("%ld %ld %ld %ld\n", corner.x, corner.y, r.right, r.bottom);
        return 0;
    }
    if (command == "close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == "chinese") {
        // The window's controls use the message font, message box titles the caption font.
        const std::wstring caption = WindowTextOf(ControlWindow(window, "汉化"));
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        const HFONT message_font = CreateFontIndirectW(&metrics.lfMessageFont);
        const HFONT title_font = CreateFontIndirectW(&metrics.lfCaptionFont);
        const bool window_draws = !caption.empty() && DrawsAll(message_font, caption);
        const bool titles_draw = DrawsAll(title_font, L"信息：错误");
        DeleteObject(message_font);
        DeleteObject(title_font);
        std::printf("%s: %s\nmessage box titles: %s\n", ui::win32::Utf8(caption).c_str(),
                    window_draws ? "drawn" : "missing glyphs",
                    titles_draw ? "drawn" : "missing glyphs");
        return window_draws && titles_draw ? 0 : 1;
    }
    if (command == "layout") {
        const UINT dpi = ui::win32::DpiOf(window);
        std::printf("dpi %u\n", dpi);
        int misplaced = 0;
        const auto& controls = ui::WindowDefinition().controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const HWND w = GetDlgItem(window, ui::win32::kFirstControlId + static_cast<int>(i));
            if (controls[i].kind == ui::Kind::Timer) {
                continue;
            }
            RECT want = win32_test::PlaceOf(controls[i], dpi);
            const RECT got = w != nullptr ? win32_test::RectInParent(w) : RECT{};
            if (controls[i].kind == ui::Kind::ComboBox) {
                want.bottom = got.bottom; // closed as tall as its font makes it
            }
            if (std::memcmp(&want, &got, sizeof want) != 0) {
                std::printf("%s at %ld %ld %ld %ld, not %ld %ld %ld %ld\n",
                            controls[i].name.c_str(), got.left, got.top, got.right, got.bottom,
                            want.left, want.top, want.right, want.bottom);
                ++misplaced;
            }
        }
        return misplaced == 0 ? 0 : 1;
    }
    const HWND control = argc > 2 ? ControlWindow(window, ui::win32::Utf8(argv[2])) : nullptr;
    if (control == nullptr) {
        std::fprintf(stderr, "no such control\n");
        return 2;
    }
    RECT r{};
    GetWindowRect(control, &r);
    if (command == "centre") {
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A drop-down combo box's window is the closed box, its arrow at the right end; the list
    // opens right below it.
    if (command == "arrow") {
        return Point(r.right - 8, (r.top + r.bottom) / 2);
    }
    if (command == "item" && argc > 3) {
        const int row = std::atoi(ui::win32::Utf8(argv[3]).c_str());
        const int height = static_cast<int>(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
        return Point((r.left + r.right) / 2, r.bottom + 1 + row * height + height / 2);
    }
    if (command == "text") {
        std::printf("%s\n", ui::win32::Utf8(WindowTextOf(control)).c_str());
        return 0;
    }
    return 2;
}
