/*
 * Provides the log as a window class of its own that hosts a console_log::LogBox engine. Procedure
 * creates a LogWindow at WM_NCCREATE, keeps it in GWLP_USERDATA and deletes it at WM_NCDESTROY. In
 * between, Handle passes each message to AnswerEditMessage, Input, InputMethod and
 * ClipboardMessage in turn, then to its own switch. The engine calls back through the view methods
 * to schedule work on timers or a posted message, invalidate damaged rows, move the system caret
 * and use the clipboard. Paint draws the rows into a kept off-screen DIB and copies only the
 * update area to the screen. Win32LogEdit reaches the engine from a bare HWND through Of.
 */
#include "ui/win32/log_window.h"

#include "log/context_menu.h"
#include "ui/win32/dpi.h"
#include "ui/win32/edit_messages.h"
#include "ui/win32/win32_text.h"

#include <imm.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ui::win32 {

namespace {

// Timer ids are per window, so these two only need to differ from each other; the changes timer
// and kChangesMessage both end in ShowChangesNow.
constexpr UINT_PTR kChangesTimer = 1;
constexpr UINT_PTR kDragTimer = 2;
constexpr UINT kChangesMessage = WM_APP + 1;
// Scaled at the window's DPI in SetDpi: at 144 DPI, MulDiv(2, 144, 96) gives 3 pixels.
constexpr int kMargin = 2; // between the border and the text, at 96 DPI
// The edit box's themed border with a vertical scroll bar (vssym32.h: EP_EDITBORDER_VSCROLL and
// its states), which MinGW's headers leave out.
constexpr int kEditBorderWithScrollBar = 8;
constexpr int kBorderNormal = 1;
constexpr int kBorderFocused = 3;

// Windows reports Enter on the main keyboard and on the keypad as the same VK_RETURN, so both
// engine keys map to it.
constexpr console_log::KeyCodes kKeys{.left = VK_LEFT,
                                      .right = VK_RIGHT,
                                      .up = VK_UP,
                                      .down = VK_DOWN,
                                      .home = VK_HOME,
                                      .end = VK_END,
                                      .page_up = VK_PRIOR,
                                      .page_down = VK_NEXT,
                                      .backspace = VK_BACK,
                                      .delete_key = VK_DELETE,
                                      .enter = VK_RETURN,
                                      .keypad_enter = VK_RETURN,
                                      .insert = VK_INSERT};

// GetKeyState's result is negative while the key is down, as of the message being handled rather
// than the moment of the call.
bool Held(int key) {
    return GetKeyState(key) < 0;
}

// A memory DC with the font selected, which measures characters for the engine.
class Measurer {
  public:
    // The font is selected once and the previous object is kept so the destructor can restore it
    // before deleting the DC. Shared pointers to a Measurer are captured by the engine's Metrics
    // callbacks, so the DC lives as long as those callbacks do.
    explicit Measurer(HFONT font)
        : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, font)) {}
    ~Measurer() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    // A code point above the BMP is measured as its surrogate pair: for U+1F600, c - 0x10000 is
    // 0xF600, giving 0xD83D and 0xDE00.
    double Advance(char32_t c) const {
        wchar_t text[2] = {static_cast<wchar_t>(c), 0};
        int length = 1;
        if (c >= 0x10000) {
            text[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            text[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            length = 2;
        }
        SIZE size{};
        GetTextExtentPoint32W(dc_, text, length, &size);
        return size.cx;
    }
    int Height() const {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        return metrics.tmHeight;
    }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace

// ---- the window ------------------------------------------------------------------------------

void LogWindow::Register() {
    // The static runs the registration once per process; a failed registration is remembered, and
    // every later call throws. CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS | CS_OWNDC;
        wc.lpfnWndProc = &LogWindow::Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        wc.lpszClassName = kLogWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered) {
        throw std::runtime_error("cannot register the log's window class");
    }
}

// budget is passed by address in lpCreateParams; Procedure reads it during WM_NCCREATE, which runs
// inside CreateWindowExW, so the local is still alive. The object returned is the one made in that
// message.
LogWindow* LogWindow::Create(HWND parent, int id, RECT place, std::size_t budget) {
    Register();
    const HWND w = CreateWindowExW(
        kExStyle, kLogWindowClass, L"", WS_CHILD | WS_VISIBLE | kStyle, place.left, place.top,
        place.right - place.left, place.bottom - place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), &budget);
    if (w == nullptr) {
        throw std::runtime_error("cannot create the log");
    }
    return Of(w);
}

// The class name is checked before GWLP_USERDATA is trusted, because other windows keep their own
// values there; after WM_NCDESTROY has cleared it, the result is nullptr.
LogWindow* LogWindow::Of(HWND w) {
    wchar_t name[32] = {};
    if (w == nullptr || GetClassNameW(w, name, 32) == 0 ||
        std::wstring_view(name) != kLogWindowClass) {
        return nullptr;
    }
    return reinterpret_cast<LogWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

// Runs inside WM_NCCREATE. The engine starts with metrics from the stock font; SetFont then
// measures the same font again, which also sets font_ and row_height_ for the caret and painting.
LogWindow::LogWindow(HWND w, std::size_t budget) : window_(w) {
    auto measurer =
        std::make_shared<Measurer>(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    box_ = std::make_unique<console_log::LogBox>(
        static_cast<console_log::ViewHost&>(*this),
        console_log::Metrics([measurer](char32_t c) { return measurer->Advance(c); },
                             measurer->Height()),
        budget);
    SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    SetDpi(DpiOf(w));
    box_->ShowCaret(
        false); // the system caret is shown instead: it blinks, and magnifiers follow it
}

// Messages that come before WM_NCCREATE find no object and get the default handling. WM_NCCREATE
// itself goes on to Handle and then to DefWindowProcW, whose answer lets the creation continue.
LRESULT CALLBACK LogWindow::Procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
        const auto* budget = static_cast<const std::size_t*>(create->lpCreateParams);
        auto* self =
            new LogWindow(w, budget != nullptr ? *budget : console_log::LogText::kDefaultBudget);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<LogWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(w, message, wp, lp);
    }
    // User data is cleared before the default handling so nothing reached during it finds the
    // object, which is deleted last.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        const LRESULT result = DefWindowProcW(w, message, wp, lp);
        delete self;
        return result;
    }
    return self->Handle(message, wp, lp);
}

LRESULT LogWindow::Handle(UINT message, WPARAM wp, LPARAM lp) {
    // Edit messages come first, so WM_GETTEXT, WM_CUT and the rest never reach the handlers below.
    if (const auto answer = AnswerEditMessage(*box_, message, wp, lp)) {
        return *answer;
    }
    if (const auto handled = Input(message, wp, lp)) {
        return *handled;
    }
    if (const auto handled = InputMethod(message, wp, lp)) {
        return *handled;
    }
    if (const auto handled = ClipboardMessage(message, wp)) {
        return *handled;
    }
    const HWND w = window_;
    switch (message) {
    case WM_SETFONT:
        SetFont(reinterpret_cast<HFONT>(wp));
        // The low word of lp asks for a redraw.
        if (LOWORD(lp) != 0) {
            InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_GETDLGCODE:
        return DialogCode(wp);

    case WM_SIZE:
        box_->Resize(LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_SYSCOLORCHANGE: // the colours changed (a high-contrast scheme came or went)
    case WM_THEMECHANGED:
        box_->RepaintAll();
        RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills its whole update area itself, so erasing first would only flicker.
        return 1; // every pixel is painted
    case WM_PAINT:
        Paint();
        return 0;
    case WM_NCPAINT: {
        // The default handling draws the frame and the scroll bar; the themed border is then drawn
        // over that frame.
        const LRESULT result = DefWindowProcW(w, message, wp, lp);
        PaintBorder();
        return result;
    }
    case WM_VSCROLL:
        Scroll(LOWORD(wp));
        return 0;
    case WM_TIMER:
        if (wp == kChangesTimer) {
            ShowChangesNow();
        } else if (wp == kDragTimer) {
            box_->DragStep();
        }
        return 0;
    case kChangesMessage:
        ShowChangesNow();
        return 0;

    case WM_SETFOCUS:
        // The system caret is created each time the focus arrives and destroyed when it leaves, so
        // it exists only while the log has the focus; the frame is redrawn for the border's
        // focused state.
        focused_ = true;
        NewCaret();
        CaretMoved();
        ShowCaret(w);
        RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return 0;
    case WM_KILLFOCUS:
        focused_ = false;
        DestroyCaret();
        RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return 0;

    case WM_DESTROY:
        // Timers are stopped so none fires into a window being torn down; the object itself is
        // freed at WM_NCDESTROY.
        StopChangesTimer();
        KillTimer(w, kDragTimer);
        if (canvas_dc_ != nullptr) {
            DeleteDC(canvas_dc_); // before the bitmap and font it holds
            canvas_dc_ = nullptr;
        }
        if (canvas_ != nullptr) {
            DeleteObject(canvas_);
            canvas_ = nullptr;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(w, message, wp, lp);
}

// Keys, the mouse, the wheel and the context menu.
std::optional<LRESULT> LogWindow::Input(UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_KEYDOWN:
        // Keys the engine does not use fall through to the default handling, so Alt and F10 keep
        // their usual meaning.
        if (Key(wp)) {
            return 0;
        }
        return std::nullopt;
    case WM_CHAR:
        Char(static_cast<wchar_t>(wp));
        return 0;
    case WM_LBUTTONDOWN: {
        // The system's sizes are of the whole rectangle around the click before.
        const console_log::ClickSlop slop{GetDoubleClickTime(),
                                          GetSystemMetrics(SM_CXDOUBLECLK) / 2.0,
                                          GetSystemMetrics(SM_CYDOUBLECLK) / 2.0};
        // Half the system's double-click rectangle on each side: an SM_CXDOUBLECLK of 4 allows 2
        // pixels either way. The click count from clicks_ tells MouseDown whether a single, double
        // or further click started the gesture.
        MouseDown(lp, clicks_.Press(static_cast<std::uint32_t>(GetMessageTime()), GET_X_LPARAM(lp),
                                    GET_Y_LPARAM(lp), slop));
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // Arrives in place of the second WM_LBUTTONDOWN because the class has CS_DBLCLKS.
        MouseDown(lp, clicks_.DoubleClick(static_cast<std::uint32_t>(GetMessageTime()),
                                          GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
        return 0;
    case WM_MOUSEMOVE:
        // Capture is held only while the button is down after MouseDown, so plain hovering does
        // not drag.
        if (GetCapture() == window_) {
            box_->MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window_) {
            ReleaseCapture(); // WM_CAPTURECHANGED ends the drag
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Also reached when another window takes the capture, so a drag always ends.
        box_->MouseRelease();
        return 0;
    case WM_MOUSEWHEEL: {
        // 3 stays if the query fails; WHEEL_PAGESCROLL asks for a page per notch, taken as the
        // engine's page of rows.
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        if (lines == WHEEL_PAGESCROLL) {
            lines = static_cast<UINT>(box_->ScrollBar().page);
        }
        static_assert(WHEEL_DELTA == console_log::LogBox::kWheelNotch);
        box_->Wheel(GET_WHEEL_DELTA_WPARAM(wp), static_cast<long>(lines));
        return 0;
    }
    case WM_CONTEXTMENU:
        ContextMenu(lp);
        return 0;
    default:
        return std::nullopt;
    }
}

// The composition is drawn in the row, at the caret, so the system's own composition window
// stays hidden and the result arrives here rather than as characters.
std::optional<LRESULT> LogWindow::InputMethod(UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_IME_SETCONTEXT:
        // Clearing this flag keeps the system's composition window hidden while the rest of the
        // context message gets its default handling.
        return DefWindowProcW(window_, message, wp,
                              lp & ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW));
    case WM_IME_STARTCOMPOSITION:
        caret_placed_.reset(); // the input method asks where, even if the caret stayed
        CaretMoved();
        return 0;
    case WM_IME_COMPOSITION:
        Composition(lp);
        return 0;
    case WM_IME_ENDCOMPOSITION:
        // The engine's composition is emptied when the input method finishes or cancels.
        box_->SetComposition(u"");
        return 0;
    case WM_IME_CHAR:
        // The committed text has already reached the engine through Composition; handing this
        // message on would produce WM_CHARs and type it a second time.
        return 0;
    default:
        return std::nullopt;
    }
}

// The clipboard holds a compact copy until something asks for its text.
std::optional<LRESULT> LogWindow::ClipboardMessage(UINT message, WPARAM wp) {
    switch (message) {
    case WM_RENDERFORMAT:
        // The system asks while it holds the clipboard open for the requester, so the data is only
        // set, not opened.
        if (wp == CF_UNICODETEXT) {
            RenderClipboard();
        }
        return 0;
    case WM_RENDERALLFORMATS:
        // Sent before the owner goes away: the clipboard must be opened here, and another program
        // may already own it by then.
        if (OpenClipboard(window_)) {
            if (GetClipboardOwner() == window_) {
                RenderClipboard();
            }
            CloseClipboard();
        }
        return 0;
    case WM_DESTROYCLIPBOARD:
        // Another program emptied the clipboard, so the kept copy is no longer needed.
        clipboard_.reset();
        return 0;
    default:
        return std::nullopt;
    }
}

// ---- what the engine asks of the view --------------------------------------------------------

bool LogWindow::ScheduleShowChanges(std::chrono::milliseconds delay) {
    // changes_posted_ stops a second message being posted while one is still queued. If posting
    // fails, the code falls through to SetTimer with the same non-positive delay. SetTimer on an
    // existing id replaces that timer, so a later request restarts its wait. The result tells the
    // engine whether anything was scheduled.
    if (delay.count() <= 0) {
        // A timer waits at least 10 ms: a message comes at once, and a timer when no message
        // can be posted (the queue is full).
        StopChangesTimer();
        if (!changes_posted_) {
            changes_posted_ = PostMessageW(window_, kChangesMessage, 0, 0) != 0;
        }
        if (changes_posted_) {
            return true;
        }
    }
    changes_timer_set_ =
        SetTimer(window_, kChangesTimer, static_cast<UINT>(delay.count()), nullptr) != 0;
    return changes_timer_set_;
}

void LogWindow::StartDragSteps(std::chrono::milliseconds period) {
    // Each tick reaches DragStep through WM_TIMER; setting it again only changes the period.
    SetTimer(window_, kDragTimer, static_cast<UINT>(period.count()), nullptr);
}

void LogWindow::StopDragSteps() {
    KillTimer(window_, kDragTimer);
}

void LogWindow::StopChangesTimer() {
    // The flag avoids killing a timer that was never set.
    if (changes_timer_set_) {
        KillTimer(window_, kChangesTimer);
        changes_timer_set_ = false;
    }
}

void LogWindow::ShowChangesNow() {
    StopChangesTimer();
    // Both are cleared before the engine runs, so a ShowChanges that schedules again can post a
    // fresh message.
    changes_posted_ = false;
    box_->ShowChanges();
}

void LogWindow::Repaint(const console_log::Damage& damage) {
    if (damage.everything) {
        InvalidateRect(window_, nullptr, FALSE);
    } else {
        RECT client{};
        GetClientRect(window_, &client);
        // The band's pixels move by whole rows, negative upward: 2 rows of 16 pixels shift it up
        // 32, and the strip this leaves uncovered is invalidated. The caret is hidden around the
        // scroll so its pixels are not carried along.
        if (damage.scroll_rows != 0) {
            const RECT band{0, static_cast<LONG>(damage.scroll_top), client.right,
                            static_cast<LONG>(damage.scroll_bottom)};
            if (focused_) {
                HideCaret(window_);
            }
            ScrollWindowEx(window_, 0, static_cast<int>(-damage.scroll_rows * damage.row_height),
                           &band, &band, nullptr, nullptr, SW_INVALIDATE);
            if (focused_) {
                ShowCaret(window_);
            }
        }
        for (const auto& [top, bottom] : damage.bands) {
            const RECT rect{0, static_cast<LONG>(top), client.right,
                            static_cast<LONG>(bottom + 0.999)};
            InvalidateRect(window_, &rect, FALSE);
        }
    }
    // The scroll bar is refreshed after every change, damaged or not.
    UpdateScrollBar();
}

void LogWindow::UpdateScrollBar() {
    const console_log::ScrollBarState state = box_->ScrollBar();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nPage = static_cast<UINT>(state.page);
    // Windows lets the position reach nMax - nPage + 1, so adding page - 1 makes state.maximum the
    // last position: maximum 100 and page 20 give nMax 119. SIF_DISABLENOSCROLL keeps a disabled
    // bar when everything fits.
    info.nMax = static_cast<int>(std::min<std::size_t>(state.maximum + state.page - 1, INT_MAX));
    info.nPos = static_cast<int>(std::min<std::size_t>(state.value, INT_MAX));
    // While a stream scrolls a long log its thumb seldom moves a pixel: the bar (and with it the
    // frame) is drawn again only when it does.
    SCROLLBARINFO before{};
    before.cbSize = sizeof before;
    GetScrollBarInfo(window_, OBJID_VSCROLL, &before);
    // Set without redrawing, then compared: only a change to the thumb, the bar's rectangle or its
    // states pays for the second, redrawing call.
    SetScrollInfo(window_, SB_VERT, &info, FALSE);
    SCROLLBARINFO after{};
    after.cbSize = sizeof after;
    GetScrollBarInfo(window_, OBJID_VSCROLL, &after);
    if (after.xyThumbTop != before.xyThumbTop || after.xyThumbBottom != before.xyThumbBottom ||
        !EqualRect(&after.rcScrollBar, &before.rcScrollBar) ||
        std::memcmp(after.rgstate, before.rgstate, sizeof after.rgstate) != 0) {
        SetScrollInfo(window_, SB_VERT, &info, TRUE);
    }
}

void LogWindow::Scroll(WORD request) {
    const console_log::ScrollBarState state = box_->ScrollBar();
    const auto page = static_cast<long>(state.page);
    switch (request) {
    case SB_LINEUP:
        box_->ScrollRows(-1);
        break;
    case SB_LINEDOWN:
        box_->ScrollRows(1);
        break;
    case SB_PAGEUP:
        box_->ScrollRows(-page);
        break;
    case SB_PAGEDOWN:
        box_->ScrollRows(page);
        break;
    case SB_TOP:
        box_->ScrollToLine(0);
        break;
    case SB_BOTTOM:
        // The scroll bar's last position is state.maximum, so this reaches the bottom of the log.
        box_->ScrollToLine(state.maximum);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS; // the 32-bit position, not the message's 16 bits
        GetScrollInfo(window_, SB_VERT, &info);
        // Negative tracking positions are clamped to the first line.
        box_->ScrollToLine(static_cast<std::size_t>(std::max(info.nTrackPos, 0)));
        break;
    }
    default:
        break;
    }
}

void LogWindow::NewCaret() {
    // One pixel wide and one row high; the height follows row_height_, which is why SetFont
    // rebuilds the caret.
    CreateCaret(window_, nullptr, 1, row_height_);
    caret_placed_.reset(); // a new caret starts in the corner
}

void LogWindow::CaretMoved() {
    // Without the focus there is no system caret to move.
    if (!focused_) {
        return;
    }
    const console_log::CaretRect caret = box_->Caret();
    const POINT at{static_cast<LONG>(caret.x), static_cast<LONG>(caret.y)};
    // While a stream lasts every paint leaves the caret where it was. Placing it again costs
    // round trips to the system and the input method (under Wine, a reread of the X resources).
    if (caret_placed_ && caret_placed_->x == at.x && caret_placed_->y == at.y) {
        return;
    }
    caret_placed_ = at;
    SetCaretPos(at.x, at.y);
    // Where an input method puts its candidate list.
    if (const HIMC context = ImmGetContext(window_)) {
        COMPOSITIONFORM form{};
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = at;
        ImmSetCompositionWindow(context, &form);
        CANDIDATEFORM candidates{};
        candidates.dwStyle = CFS_CANDIDATEPOS;
        candidates.ptCurrentPos = {at.x, at.y + row_height_};
        ImmSetCandidateWindow(context, &candidates);
        ImmReleaseContext(window_, context);
    }
}

// ---- clipboard -------------------------------------------------------------------------------

void LogWindow::SetClipboard(std::shared_ptr<const console_log::LogText> text) {
    // If the clipboard cannot be opened, nothing is copied and the old clipboard_ stays.
    if (!OpenClipboard(window_)) {
        return;
    }
    // This order matters: the WM_DESTROYCLIPBOARD it sends resets clipboard_, so the new text is
    // kept only after it.
    EmptyClipboard(); // tells the previous owner, us included, that its copy is gone
    clipboard_ = std::move(text);
    // A null handle defers the data until WM_RENDERFORMAT or WM_RENDERALLFORMATS asks for it.
    SetClipboardData(CF_UNICODETEXT, nullptr); // rendered when asked for
    CloseClipboard();
}

void LogWindow::RenderClipboard() {
    if (!clipboard_) {
        return;
    }
    // One extra unit holds the terminator. Once SetClipboardData accepts the block, the system
    // owns it; on a failed allocation nothing is set.
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (clipboard_->Length() + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        return;
    }
    auto* out = static_cast<char16_t*>(GlobalLock(memory));
    clipboard_->WriteUtf16(out);
    out[clipboard_->Length()] = u'\0';
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
}

std::u16string LogWindow::ClipboardText() {
    std::u16string text;
    if (!OpenClipboard(window_)) {
        return text;
    }
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // wcsnlen is bounded by the block's size so text without a terminator cannot be read
            // past its end. Failure to open the clipboard, or no text on it, gives an empty
            // string.
            text = AsUtf16(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// ---- painting --------------------------------------------------------------------------------

void LogWindow::SetDpi(UINT dpi) {
    box_->SetMargin(Scaled(kMargin, dpi));
    InvalidateRect(window_, nullptr, FALSE);
}

void LogWindow::SetFont(HFONT font) {
    // A null font means the stock GUI font.
    font_ = font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (canvas_dc_ != nullptr) {
        SelectObject(canvas_dc_, font_); // the old font may be deleted once this returns
    }
    // The engine's new metrics hold the only captured measurer, so the old one goes when the
    // engine drops its previous Metrics.
    auto measurer = std::make_shared<Measurer>(font_);
    row_height_ = measurer->Height();
    box_->SetMetrics(
        console_log::Metrics([measurer](char32_t c) { return measurer->Advance(c); }, row_height_));
    if (focused_) {
        DestroyCaret();
        NewCaret();
        CaretMoved();
        ShowCaret(window_);
    }
}

// Draws into canvas_dc_, then copies only the update area to the screen. The canvas only grows and
// stays at least 1 by 1, so shrinking the window reuses it.
void LogWindow::Paint() {
    PAINTSTRUCT paint{};
    const HDC screen = BeginPaint(window_, &paint);
    RECT client{};
    GetClientRect(window_, &client);
    if (canvas_dc_ == nullptr) {
        // Kept with its font selected: under Wine each selection of a font rereads the X
        // resources.
        canvas_dc_ = CreateCompatibleDC(screen);
        SelectObject(canvas_dc_, font_);
        SetBkMode(canvas_dc_, TRANSPARENT);
    }
    if (canvas_ == nullptr || canvas_size_.cx < client.right || canvas_size_.cy < client.bottom) {
        canvas_size_ = {std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)};
        // A DIB section, not a bitmap compatible with the screen: GDI draws into it in the
        // process, where Wine would draw a compatible bitmap in the X server and read it back.
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = canvas_size_.cx;
        format.bmiHeader.biHeight = -canvas_size_.cy; // top-down
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        const HBITMAP bigger =
            CreateDIBSection(screen, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
        // The new bitmap is selected before the old one is deleted, because a bitmap still
        // selected into a DC cannot be deleted.
        SelectObject(canvas_dc_, bigger);
        if (canvas_ != nullptr) {
            DeleteObject(canvas_);
        }
        canvas_ = bigger;
    }
    const HDC dc = canvas_dc_;
    const RECT area = paint.rcPaint;
    // The system's colours for a window's text, as an edit box takes them: black on white, or
    // what a high-contrast scheme sets.
    const COLORREF text_colour = GetSysColor(COLOR_WINDOWTEXT);
    // Only the update area is cleared; the rest of the canvas keeps earlier pixels, which the
    // final copy never shows.
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    // DC_PEN takes its colour from SetDCPenColor, used here for the composition underline.
    SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, text_colour);

    const console_log::Metrics& metrics = box_->metrics();
    const double margin = box_->Margin();
    const double height = metrics.LineHeight();
    std::vector<INT> advances;
    // Each run is drawn with the engine's own advances. A surrogate pair gets one advance on its
    // first unit, and the skip leaves 0 on its second: for a run of a letter and one emoji, the
    // three entries are the letter's width, the emoji's width and 0.
    const auto draw_runs = [&](const console_log::Row& row, COLORREF colour) {
        SetTextColor(dc, colour);
        for (const console_log::TextRun& run : console_log::RunsOf(row.text, metrics)) {
            // Each character where the engine measured it, so the caret and clicks agree.
            advances.assign(run.text.size(), 0);
            for (std::size_t i = 0; i < run.text.size(); ++i) {
                std::size_t units = 1;
                advances[i] = static_cast<INT>(
                    metrics.Advance(console_log::CharacterAt(run.text, i, &units)));
                i += units - 1;
            }
            ExtTextOutW(dc, static_cast<int>(margin + run.x), static_cast<int>(row.y), 0, nullptr,
                        reinterpret_cast<const wchar_t*>(run.text.data()),
                        static_cast<UINT>(run.text.size()), advances.data());
        }
    };
    for (const console_log::Row& row : box_->VisibleRows()) {
        // Rows wholly outside the update area are skipped: with a height of 16 and area.top 40, a
        // row at y 24 ends at 40 and is not drawn.
        if (row.y + height <= area.top || row.y >= area.bottom) {
            continue;
        }
        draw_runs(row, text_colour);
        if (row.composing_end > row.composing_begin) {
            // The underline sits on the row's last pixel line, between the columns the composition
            // covers.
            const int y = static_cast<int>(row.y + height) - 1;
            MoveToEx(dc,
                     static_cast<int>(margin + XOfColumn(row.text, row.composing_begin, metrics)),
                     y, nullptr);
            LineTo(dc, static_cast<int>(margin + XOfColumn(row.text, row.composing_end, metrics)),
                   y);
        }
        if (row.selection_right > row.selection_left) {
            const RECT band{static_cast<LONG>(row.selection_left), static_cast<LONG>(row.y),
                            static_cast<LONG>(row.selection_right),
                            static_cast<LONG>(row.y + height)};
            // The text is drawn again in the highlight colour, clipped to the band; SaveDC and
            // RestoreDC undo that clip for the next row.
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
            draw_runs(row, GetSysColor(COLOR_HIGHLIGHTTEXT));
            RestoreDC(dc, saved);
        }
    }
    BitBlt(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, dc,
           area.left, area.top, SRCCOPY);
    EndPaint(window_, &paint);
}

// With visual styles on, an edit box draws the theme's thin border; so does the log.
void LogWindow::PaintBorder() {
    if (!IsAppThemed()) {
        return;
    }
    // The theme is opened on each non-client paint and closed at the end.
    const HTHEME theme = OpenThemeData(window_, L"Edit");
    if (theme == nullptr) {
        return;
    }
    const HDC dc = GetWindowDC(window_);
    RECT outer{};
    GetWindowRect(window_, &outer);
    // GetWindowDC's origin is the window's top-left corner, so the rectangle starts at 0,0.
    // Excluding all but an edge-wide ring keeps the theme's drawing on the frame only.
    OffsetRect(&outer, -outer.left, -outer.top);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    ExcludeClipRect(dc, outer.left + edge, outer.top + edge, outer.right - edge,
                    outer.bottom - edge);
    DrawThemeBackground(theme, dc, kEditBorderWithScrollBar,
                        focused_ ? kBorderFocused : kBorderNormal, &outer, nullptr);
    ReleaseDC(window_, dc);
    CloseThemeData(theme);
}

// ---- input -----------------------------------------------------------------------------------

LRESULT LogWindow::DialogCode(WPARAM key) const {
    // Every key but Tab, which moves the focus on as in every other box of the window.
    LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    if (key != VK_TAB) {
        // Enter and Escape reach the log too, instead of the dialog's default and cancel buttons.
        code |= DLGC_WANTALLKEYS;
    }
    return code;
}

bool LogWindow::Key(WPARAM key) {
    const std::optional<console_log::Key> mapped = console_log::KeyOf(static_cast<int>(key), kKeys);
    // Unmapped keys and keys the engine declines return false, so Input sends them on to the
    // default handling.
    return mapped && box_->PressKey(*mapped, {Held(VK_SHIFT), Held(VK_CONTROL)});
}

void LogWindow::Char(wchar_t c) {
    // A character beyond the BMP comes as two WM_CHARs, its surrogates.
    if (c >= 0xD800 && c <= 0xDBFF) {
        // A high surrogate waits for its low half; a low one without it is dropped, and any other
        // character after a lone high surrogate discards it.
        high_surrogate_ = c;
        return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (high_surrogate_ != 0) {
            const char16_t pair[2] = {static_cast<char16_t>(high_surrogate_),
                                      static_cast<char16_t>(c)};
            box_->Type(std::u16string_view(pair, 2));
        }
        high_surrogate_ = 0;
        return;
    }
    high_surrogate_ = 0;
    const char16_t one = static_cast<char16_t>(c);
    box_->Type(std::u16string_view(&one, 1));
}

void LogWindow::MouseDown(LPARAM at, int clicks) {
    // The focus first, so the caret exists when the engine moves it; then the capture, so moves
    // outside the window keep the drag going.
    SetFocus(window_);
    SetCapture(window_);
    box_->MousePress(GET_X_LPARAM(at), GET_Y_LPARAM(at), clicks, Held(VK_SHIFT));
}

void LogWindow::ContextMenu(LPARAM at) {
    POINT where{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // An lp of -1 means both packed coordinates are -1: the menu opens just below the caret,
    // converted to screen coordinates, while a mouse position already is one.
    if (at == -1) { // from the keyboard: at the caret
        const console_log::CaretRect caret = box_->Caret();
        where = {static_cast<LONG>(caret.x), static_cast<LONG>(caret.y + caret.height)};
        ClientToScreen(window_, &where);
    }
    using Command = console_log::ContextMenu::Command;
    // Whether the clipboard holds text decides what the menu model offers, such as enabling Paste.
    console_log::ContextMenu model(*box_, IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
    const HMENU menu = CreatePopupMenu();
    for (const console_log::ContextMenu::Item& item : model.Items()) {
        if (item.separator_before) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        }
        std::u16string caption(item.caption);
        if (!item.shortcut.empty()) {
            caption += u'\t';
            caption += item.shortcut;
        }
        // Command ids from 1: 0 is what TrackPopupMenu returns when nothing was chosen.
        AppendMenuW(menu, MF_STRING | (item.enabled ? 0 : MF_GRAYED),
                    static_cast<UINT_PTR>(item.command) + 1,
                    reinterpret_cast<const wchar_t*>(caption.c_str()));
    }
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY
    // suppresses the menu's notifications.
    const auto chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                         where.x, where.y, 0, window_, nullptr));
    DestroyMenu(menu);
    if (chosen != 0) {
        model.Choose(static_cast<Command>(chosen - 1));
    }
}

void LogWindow::Composition(LPARAM parts) {
    const HIMC context = ImmGetContext(window_);
    if (context == nullptr) {
        return;
    }
    // The first call gives the size in bytes, which is halved into UTF-16 units before the second
    // call fills the string.
    const auto read = [context](DWORD part) {
        const LONG bytes = ImmGetCompositionStringW(context, part, nullptr, 0);
        std::wstring text(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
        if (!text.empty()) {
            ImmGetCompositionStringW(context, part, text.data(), static_cast<DWORD>(bytes));
        }
        return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
    };
    // One message can carry both parts, so the finished text is committed before the next
    // composition replaces the shown one.
    if ((parts & GCS_RESULTSTR) != 0) {
        box_->Commit(read(GCS_RESULTSTR));
    }
    if ((parts & GCS_COMPSTR) != 0) {
        box_->SetComposition(read(GCS_COMPSTR));
    }
    ImmReleaseContext(window_, context);
}

// ---- the handlers' edit box ------------------------------------------------------------------

std::string Win32LogEdit::text() const {
    // The window is looked up on every call, so calls on a destroyed log return an empty string or
    // do nothing.
    LogWindow* log = LogWindow::Of(w_);
    return log != nullptr ? log->box().text() : std::string();
}

void Win32LogEdit::setText(const std::string& text) {
    if (LogWindow* log = LogWindow::Of(w_)) {
        log->box().setText(text);
    }
}

void Win32LogEdit::append(const std::string& text) {
    if (LogWindow* log = LogWindow::Of(w_)) {
        log->box().append(text);
    }
}

void Win32LogEdit::caretToEnd() {
    if (LogWindow* log = LogWindow::Of(w_)) {
        log->box().caretToEnd();
    }
}

} // namespace ui::win32
