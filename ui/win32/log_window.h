#pragma once
// The log box on Windows: a window class of our own that paints the rows the log engine gives
// it and hands keys, mouse, wheel, scroll bar, input method and clipboard to the engine. It
// answers the messages an edit box answers for its text and selection (edit_messages.h).

#include "controls/controls.h"
#include "log/click_counter.h"
#include "log/log_box.h"

#include "ui/win32/windows_api.h"

#include <memory>
#include <optional>
#include <string>

namespace ui::win32 {

inline constexpr wchar_t kLogWindowClass[] = L"RelayConsoleLog";

class LogWindow final : private console_log::ViewHost {
  public:
    // A window of the class, made by CreateWindowExW after Register, becomes a LogWindow
    // with the default budget; give it these styles (and WS_CHILD, WS_VISIBLE).
    static constexpr DWORD kStyle = WS_VSCROLL | WS_TABSTOP;
    static constexpr DWORD kExStyle = WS_EX_CLIENTEDGE;
    static void Register();
    // Creates the window as a child of `parent`; it lives until the parent destroys it.
    static LogWindow* Create(HWND parent, int id, RECT place,
                             std::size_t budget = console_log::LogText::kDefaultBudget);
    // The LogWindow of a window of our class, or nothing.
    static LogWindow* Of(HWND w);

    HWND window() const { return window_; }
    console_log::LogBox& box() { return *box_; }
    // Spaces the text from the border for the window's DPI; the font comes with WM_SETFONT.
    void SetDpi(UINT dpi);
    // What the next paint shows now, without waiting for the pace (for tests).
    void ShowChangesNow();

  private:
    LogWindow(HWND w, std::size_t budget);
    static LRESULT CALLBACK Procedure(HWND w, UINT message, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
    std::optional<LRESULT> Input(UINT message, WPARAM wp, LPARAM lp);
    std::optional<LRESULT> InputMethod(UINT message, WPARAM wp, LPARAM lp);
    std::optional<LRESULT> ClipboardMessage(UINT message, WPARAM wp);

    // console_log::ViewHost
    bool ScheduleShowChanges(std::chrono::milliseconds delay) override;
    void StartDragSteps(std::chrono::milliseconds period) override;
    void StopDragSteps() override;
    void Repaint(const console_log::Damage& damage) override;
    void SetClipboard(std::shared_ptr<const console_log::LogText> text) override;
    std::u16string ClipboardText() override;
    void CaretMoved() override;
    void NewCaret();

    void StopChangesTimer();
    void SetFont(HFONT font);
    void Paint();
    void PaintBorder();
    void UpdateScrollBar();
    bool Key(WPARAM key);
    void Char(wchar_t c);
    void Scroll(WORD request);
    void ContextMenu(LPARAM at);
    void Composition(LPARAM parts);
    void MouseDown(LPARAM at, int clicks);
    LRESULT DialogCode(WPARAM key) const;
    void RenderClipboard();

    HWND window_;
    HFONT font_ = nullptr;
    std::unique_ptr<console_log::LogBox> box_;
    int row_height_ = 16;
    bool changes_posted_ = false;
    bool changes_timer_set_ = false; // each timer call is a round trip to the system under Wine
    bool focused_ = false;
    std::optional<POINT> caret_placed_; // where CaretMoved last put the caret
    wchar_t high_surrogate_ = 0;
    console_log::ClickCounter clicks_;
    // What Copy put on the clipboard, rendered as text only when something pastes it.
    std::shared_ptr<const console_log::LogText> clipboard_;
    HDC canvas_dc_ = nullptr;
    HBITMAP canvas_ = nullptr; // the client area, painted off screen then copied
    SIZE canvas_size_{};
};

// The handlers' edit box, safe if the window goes first.
class Win32LogEdit final : public controls::EditBox {
  public:
    explicit Win32LogEdit(HWND w) : w_(w) {}
    std::string text() const override;
    void setText(const std::string& text) override;
    void append(const std::string& text) override;
    void caretToEnd() override;

  private:
    HWND w_;
};

} // namespace ui::win32
