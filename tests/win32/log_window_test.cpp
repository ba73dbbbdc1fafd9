// The log box's Win32 view in the real window, with real input: the keys, mouse, wheel, menu,
// input method and clipboard a user knows from any edit box; the messages an edit box answers;
// a stream painted a few tens of times a second and only where something changed.

#include "frame/utf8.h"
#include "tests/win32/console_window.h"
#include "ui/win32/log_window.h"

#include <commctrl.h>
#include <imm.h>

#include <string>
#include <utility>
#include <vector>

namespace win32_test {
namespace {

using console_log::Position;

// The fixture finds the log window and its LogWindow view, which must exist, and clicks the log so
// typed keys reach it. It also empties the clipboard, so each test's clipboard checks see only
// what that test put there. The helpers send real input through SendInput and settle afterwards,
// so the checks see the result of the input.
class LogWindowTest : public ConsoleWindow {
  protected:
    void SetUp() override {
        ConsoleWindow::SetUp();
        log = Find("编辑框_显示");
        view = ui::win32::LogWindow::Of(log);
        ASSERT_NE(view, nullptr);
        Click(log);
        if (OpenClipboard(window())) {
            EmptyClipboard();
            CloseClipboard();
        }
    }

    // Reaches the text model behind the window, for checks the Win32 messages cannot make.
    console_log::LogBox& box() { return view->box(); }

    // A key with Control and Shift as asked, as the keyboard sends it.
    void Press(WORD key, bool control, bool shift = false) {
        // Press builds the events in keyboard order, modifiers down first and up last. It sends
        // them in one SendInput call, so no other input lands between them.
        std::vector<INPUT> input;
        const auto add = [&](WORD vk, DWORD flags) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = vk;
            i.ki.dwFlags = flags;
            input.push_back(i);
        };
        if (control) {
            add(VK_CONTROL, 0);
        }
        if (shift) {
            add(VK_SHIFT, 0);
        }
        add(key, 0);
        add(key, KEYEVENTF_KEYUP);
        if (shift) {
            add(VK_SHIFT, KEYEVENTF_KEYUP);
        }
        if (control) {
            add(VK_CONTROL, KEYEVENTF_KEYUP);
        }
        SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
        Settle();
    }

    // Reads CF_UNICODETEXT as UTF-8, or returns "" when the clipboard can't be opened or holds no
    // text.
    std::string Clipboard() {
        std::string text;
        if (OpenClipboard(window())) {
            if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                text = ui::win32::Utf8(static_cast<const wchar_t*>(GlobalLock(data)));
                GlobalUnlock(data);
            }
            CloseClipboard();
        }
        return text;
    }
    // The text between anchor and caret, converted from the model's UTF-16 to UTF-8 for comparison
    // with string literals.
    std::string Selected() {
        return frame::Utf8FromUtf16(
            box().Content().Text(box().AnchorPosition(), box().CaretPosition()));
    }
    // A point on row `row` of the view, `x` pixels into the text, in the log's client area.
    POINT At(double x, int row) {
        // x is measured from the left margin, and y is the middle of the row. For example, with
        // margin 2 and line height 16, row 1 gives y = 2 + 1.5 × 16 = 26.
        const double height = box().metrics().LineHeight();
        return {static_cast<LONG>(box().Margin() + x),
                static_cast<LONG>(box().Margin() + (row + 0.5) * height)};
    }
    // The input carries no position, so the cursor is moved to the point first. The event then
    // happens where the cursor is.
    void Mouse(POINT client, DWORD flags, DWORD data = 0) {
        ClientToScreen(log, &client);
        SetCursorPos(client.x, client.y);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        input.mi.mouseData = data;
        SendInput(1, &input, sizeof(INPUT));
        Settle();
    }
    // With shift, Shift is held down across both mouse events and released after them.
    void ClickAt(POINT client, bool shift = false) {
        if (shift) {
            std::vector<INPUT> down(1);
            down[0].type = INPUT_KEYBOARD;
            down[0].ki.wVk = VK_SHIFT;
            SendInput(1, down.data(), sizeof(INPUT));
        }
        Mouse(client, MOUSEEVENTF_LEFTDOWN);
        Mouse(client, MOUSEEVENTF_LEFTUP);
        if (shift) {
            std::vector<INPUT> up(1);
            up[0].type = INPUT_KEYBOARD;
            up[0].ki.wVk = VK_SHIFT;
            up[0].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(1, up.data(), sizeof(INPUT));
            Settle();
        }
    }

    // The log's window handle and its view, both set in SetUp.
    HWND log = nullptr;
    ui::win32::LogWindow* view = nullptr;
};

TEST_F(LogWindowTest, TheKeysOfAnyEditBox) {
    Type(L"abc def");
    Key(VK_RETURN);
    Type(L"01 02 ");
    EXPECT_EQ(box().text(), "abc def\r\n01 02 ") << "Enter reads back as CR LF";
    Key(VK_BACK);
    // Backspace removed the trailing space of "01 02 ". Ctrl+Backspace then removes the word "02",
    // leaving "01 ".
    Press(VK_BACK, true);
    EXPECT_EQ(box().text(), "abc def\r\n01 ");
    Key(VK_HOME);
    Key(VK_BACK);
    // At a line start, Backspace removes CR and LF together, joining "abc def" and "01 ".
    EXPECT_EQ(box().text(), "abc def01 ") << "the line end goes as one";
    // Ctrl+Left moves to the start of "def". Ctrl+Shift+Right then selects to the end of "def01 ".
    Press(VK_LEFT, true);
    Press(VK_RIGHT, true, true);
    EXPECT_EQ(Selected(), "def01 ");
    Press('C', true);
    EXPECT_EQ(Clipboard(), "def01 ");
    Press(VK_END, true);
    Press('V', true);
    EXPECT_EQ(box().text(), "abc def01 def01 ");
    Key(VK_HOME, true);
    // The whole text was selected back to Home, so the cut leaves the box empty and puts it all on
    // the clipboard.
    Press(VK_DELETE, false, true); // cut
    EXPECT_EQ(box().text(), "");
    EXPECT_EQ(Clipboard(), "abc def01 def01 ");
    // Shift+Insert pastes, Ctrl+A selects all, Ctrl+Insert copies, and Ctrl+X cuts. The box ends
    // empty, holding the same text as the clipboard.
    Press(VK_INSERT, false, true); // paste
    Press('A', true);
    Press(VK_INSERT, true); // copy
    Press('X', true);
    EXPECT_EQ(box().text(), "");
    EXPECT_EQ(Clipboard(), "abc def01 def01 ");
    Type(L"汉\U0001F600");
    EXPECT_EQ(box().text(), "汉\U0001F600") << "a character beyond the BMP comes in two halves";
    Key(VK_BACK);
    EXPECT_EQ(box().text(), "汉");
}

// The log answers the standard edit messages. The text is 22 characters, CR LF, "01 02 ", CR LF,
// which is 32 UTF-16 units, so the second line runs from 24 to 30. GetWindowTextW with room for 8
// copies 7 characters plus the terminator.
TEST_F(LogWindowTest, AnswersWhatAnEditBoxAnswers) {
    SetWindowTextW(log, L"port opened: COM3 9600\r\n01 02 \r\n");
    EXPECT_EQ(GetWindowTextLengthW(log), 32);
    wchar_t part[8] = {};
    EXPECT_EQ(GetWindowTextW(log, part, 8), 7);
    EXPECT_STREQ(part, L"port op");
    EXPECT_EQ(SendMessageW(log, EM_GETLINECOUNT, 0, 0), 3);

    SendMessageW(log, EM_SETSEL, 24, 30);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 24u);
    EXPECT_EQ(end, 30u);
    EXPECT_EQ(Selected(), "01 02 ");
    SendMessageW(log, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), "01 02 ");
    // EM_REPLACESEL puts "AA" in place of the selected "01 02 ".
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"AA"));
    EXPECT_EQ(ui::win32::WindowText(log), "port opened: COM3 9600\r\nAA\r\n");
    // 0 to -1 selects everything, and a start of -1 removes the selection.
    SendMessageW(log, EM_SETSEL, 0, -1);
    EXPECT_EQ(Selected(), box().text());
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_FALSE(box().HasSelection());

    // Every key but Tab, which moves the focus on.
    EXPECT_FALSE(SendMessageW(log, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTALLKEYS);
    // DLGC_WANTALLKEYS is asked for Enter but not for Tab. Dialog navigation can therefore take
    // the focus away on Tab, and the text stays unchanged.
    EXPECT_TRUE(SendMessageW(log, WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS);
    Key(VK_TAB);
    EXPECT_NE(GetFocus(), log);
    EXPECT_EQ(ui::win32::WindowText(log), "port opened: COM3 9600\r\nAA\r\n");
}

TEST_F(LogWindowTest, TheMouseSelectsCharactersWordsAndLines) {
    box().append("01 10 00 1F \r\n");
    box().append("port close\r\n");
    view->ShowChangesNow();
    Settle();
    // Click points are built from glyph advances: a group is two digits and a space, the width of
    // "01 ".
    const double digit = box().metrics().Advance(U'0');
    const double group = 2 * digit + box().metrics().Advance(U' ');

    // A point just inside "10", near its left edge, puts the caret at column 3. A Shift-click at 3
    // × group, the start of "1F", extends the selection to "10 00 ".
    ClickAt(At(group + 0.2 * digit, 0));
    EXPECT_EQ(box().CaretPosition(), (Position{0, 3})) << "a click places the caret";
    ClickAt(At(3 * group, 0), true);
    EXPECT_EQ(Selected(), "10 00 ") << "Shift and a click extend the selection";

    // The middle of "1" in "10": two clicks select the word, and a third click selects the whole
    // line with its CR LF.
    const POINT word = At(group + digit, 0);
    ClickAt(word);
    ClickAt(word);
    EXPECT_EQ(Selected(), "10") << "a double click selects the word";
    ClickAt(word);
    EXPECT_EQ(Selected(), "01 10 00 1F \r\n") << "a third click selects the line";

    // Waiting longer than the double-click time makes the next press a fresh click, not a fourth
    // click.
    Sleep(GetDoubleClickTime() + 50);
    Mouse(At(group, 0), MOUSEEVENTF_LEFTDOWN);
    // The drag ends two 'o' widths into row 1, so the selection runs from column 3 of row 0 to
    // after "po".
    Mouse(At(2 * box().metrics().Advance(U'o'), 1), MOUSEEVENTF_MOVE);
    Mouse(At(2 * box().metrics().Advance(U'o'), 1), MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(Selected(), "10 00 1F \r\npo") << "a drag selects";
}

TEST_F(LogWindowTest, TheWheelAndTheScrollBarMoveTheViewNotTheCaret) {
    // After 100 lines, the scroll position is on the last page, nMax − nPage + 1.
    for (int i = 0; i < 100; ++i) {
        box().append(std::to_string(i) + " \r\n");
    }
    view->ShowChangesNow();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(log, SB_VERT, &info);
    const int last = info.nMax - static_cast<int>(info.nPage) + 1;
    EXPECT_EQ(info.nPos, last) << "the end is in view";
    const Position caret = box().CaretPosition();

    // One wheel notch (WHEEL_DELTA) scrolls back by the system's wheel-lines setting. lines keeps
    // 3 if the query fails.
    Mouse(At(10, 1), MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    view->ShowChangesNow();
    GetScrollInfo(log, SB_VERT, &info);
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    EXPECT_EQ(info.nPos, last - static_cast<int>(lines));

    SendMessageW(log, WM_VSCROLL, SB_TOP, 0);
    view->ShowChangesNow();
    EXPECT_EQ(box().VisibleRows().front().line, 0u);
    SendMessageW(log, WM_VSCROLL, SB_LINEDOWN, 0);
    view->ShowChangesNow();
    EXPECT_EQ(box().VisibleRows().front().line, 1u);
    EXPECT_EQ(box().CaretPosition(), caret);
}

// The context menu of an edit box, without Undo (the log keeps none), chosen by its keys.
TEST_F(LogWindowTest, TheContextMenuCutsCopiesPastesDeletesAndSelects) {
    Type(L"one two");
    // The timer callback must be a plain function, which can't capture, so it reads the key, the
    // line and the box from these statics.
    static WORD choice = 0;
    static const char* arriving = nullptr;
    static console_log::LogBox* log_box = nullptr;
    log_box = &box();
    // Opens the menu and chooses the item by its key, a line arriving first when one is given.
    const auto choose = [this](WORD key, const char* line = nullptr) {
        choice = key;
        arriving = line;
        // The menu runs its own loop; a timer there presses the item's key.
        SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            if (arriving != nullptr) {
                log_box->append(arriving);
            }
            INPUT input[2] = {};
            input[0].type = input[1].type = INPUT_KEYBOARD;
            input[0].ki.wVk = input[1].ki.wVk = choice;
            input[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, input, sizeof(INPUT));
        });
        RECT r{};
        GetWindowRect(log, &r);
        SendMessageW(log, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(log),
                     MAKELPARAM(r.left + 20, r.top + 20));
        Settle();
    };
    choose('A'); // Select &All
    EXPECT_EQ(Selected(), "one two");
    choose('C'); // &Copy
    EXPECT_EQ(Clipboard(), "one two");
    choose('D'); // &Delete
    EXPECT_EQ(box().text(), "");
    // After Delete the box is empty, and two pastes give the clipboard's "one two" twice.
    choose('P'); // &Paste
    choose('P');
    EXPECT_EQ(box().text(), "one twoone two");
    // The last character is selected, so Cut removes "o" and puts it on the clipboard.
    Key(VK_LEFT, true);
    choose('T'); // Cu&t
    EXPECT_EQ(box().text(), "one twoone tw");
    EXPECT_EQ(Clipboard(), "o");

    Key(VK_HOME);
    Key(VK_RIGHT, true);
    // The first "o" is selected and a line arrives while the menu is open. Cut still takes the
    // selected "o", and the line lands at the end.
    choose('T', "01 02 \r\n");
    EXPECT_EQ(box().text(), "ne twoone tw01 02 \r\n") << "what was selected, though a line came";
    EXPECT_EQ(Clipboard(), "o");
}

// An input method's composition shows at the caret, in the row, until it is committed.
TEST_F(LogWindowTest, AnInputMethodComposesAtTheCaret) {
    box().append("01 02 \r\n");
    // An empty selection at offset 3, between "01 " and "02".
    box().Select(3, 3);
    const HIMC context = ImmGetContext(log);
    ASSERT_NE(context, nullptr);
    const std::wstring composing = L"ni";
    // The composition string is set in the input context directly, and the test then sends the
    // messages an input method sends.
    ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(composing.c_str()),
                             static_cast<DWORD>(composing.size() * sizeof(wchar_t)), nullptr, 0);
    SendMessageW(log, WM_IME_STARTCOMPOSITION, 0, 0);
    SendMessageW(log, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_EQ(box().text(), "01 02 \r\n") << "not in the text yet";
    // The row shows "ni" at the caret while the text itself is unchanged.
    EXPECT_EQ(box().VisibleRows().front().text, u"01 ni02 ");

    // CPS_COMPLETE commits the composition. Settle lets the committed characters arrive before the
    // composition is ended.
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(log, context);
    Settle();
    SendMessageW(log, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(box().text(), "01 ni02 \r\n") << "what the input method committed";
    EXPECT_EQ(box().VisibleRows().front().text, u"01 ni02 ");
}

// Magnifiers and input methods follow the system caret: it stays where the text's caret is,
// also when the caret is made anew (the font sent again at a DPI change, focus coming back).
TEST_F(LogWindowTest, TheSystemCaretStaysAtTheTextCaret) {
    // GetCaretPos gives the system caret in client coordinates. The text caret's coordinates are
    // truncated to LONG to compare with it.
    const auto system_caret = [] {
        POINT at{};
        GetCaretPos(&at);
        return std::pair{at.x, at.y};
    };
    const auto text_caret = [this] {
        const console_log::CaretRect caret = box().Caret();
        return std::pair{static_cast<LONG>(caret.x), static_cast<LONG>(caret.y)};
    };
    for (int i = 0; i < 3; ++i) {
        box().append("01 02 03 \r\n");
        view->ShowChangesNow();
    }
    EXPECT_EQ(system_caret(), text_caret());
    // The text caret is away from the origin, so the equality above can't pass merely because
    // neither caret moved.
    EXPECT_NE(text_caret(), std::pair(LONG{0}, LONG{0}));

    const auto font = SendMessageW(log, WM_GETFONT, 0, 0);
    // Sending the current font again makes the log create its caret anew.
    SendMessageW(log, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    Settle();
    EXPECT_EQ(system_caret(), text_caret()) << "after the font came again";

    // Focus leaves the log and returns, which also creates the caret again.
    SetFocus(window());
    SetFocus(log);
    Settle();
    EXPECT_EQ(system_caret(), text_caret()) << "after focus came back";
}

// The log takes the system's window colours, as a high-contrast scheme sets them, and follows
// when they change.
TEST_F(LogWindowTest, TheLogPaintsInTheSystemsColours) {
    // SetSysColors changes colours for the whole system. Restore puts back the two saved colours
    // when the scope ends.
    const INT elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
    const COLORREF before[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
    struct Restore {
        const INT* elements;
        const COLORREF* colours;
        ~Restore() { SetSysColors(2, elements, colours); }
    } restore{elements, before};
    box().append("MMMM MMMM \r\n");
    view->ShowChangesNow();
    Settle();
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF yellow = RGB(255, 255, 0);
    const COLORREF high_contrast[] = {black, yellow};
    SetSysColors(2, elements, high_contrast);
    Settle();
    view->ShowChangesNow();
    UpdateWindow(log);

    const HDC dc = GetDC(log);
    RECT client{};
    GetClientRect(log, &client);
    // A pixel near the bottom-right corner, past the text, shows the background colour.
    EXPECT_EQ(GetPixel(dc, client.right - 3, client.bottom - 3), black) << "the background";
    const POINT text = At(0, 0);
    const double height = box().metrics().LineHeight();
    // Anti-aliased text mixes colours, so the test counts near-yellow pixels in the first 40
    // pixels of row 0 instead of testing for exact yellow. More than 10 such pixels show the text
    // was drawn in the window-text colour.
    int yellowish = 0;
    for (int y = static_cast<int>(box().Margin()); y < box().Margin() + height; ++y) {
        for (int x = text.x; x < text.x + 40; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            yellowish += GetRValue(pixel) > 160 && GetGValue(pixel) > 160 && GetBValue(pixel) < 80;
        }
    }
    ReleaseDC(log, dc);
    EXPECT_GT(yellowish, 10) << "the text";
}

// Records how many rows of pixels each paint of the log covers.
LRESULT CALLBACK RecordPaints(HWND w, UINT message, WPARAM wp, LPARAM lp, UINT_PTR,
                              DWORD_PTR data) {
    // Reads the update rectangle before DefSubclassProc passes the paint on, since the view's own
    // painting may validate it. Each WM_PAINT adds its height in pixels to the vector.
    if (message == WM_PAINT) {
        RECT update{};
        GetUpdateRect(w, &update, FALSE);
        reinterpret_cast<std::vector<int>*>(data)->push_back(update.bottom - update.top);
    }
    return DefSubclassProc(w, message, wp, lp);
}

// A line a poll for a second: a few tens of paints, each of the new rows only; the end stays
// in view and every line is in the text as it comes.
TEST_F(LogWindowTest, AStreamIsPaintedAFewTensOfTimesASecondWhereItChanged) {
    // A fixed client size makes the half-height limit below the same on every run.
    SetWindowPos(log, nullptr, 0, 0, 451, 400, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 40; ++i) {
        box().append("AA BB CC \r\n");
    }
    Sleep(100);
    Settle();
    std::vector<int> painted;
    SetWindowSubclass(log, &RecordPaints, 1, reinterpret_cast<DWORD_PTR>(&painted));
    for (int i = 0; i < 100; ++i) {
        box().append("01 02 03 04 05 06 07 08 \r\n");
        const DWORD tick = GetTickCount();
        // The unsigned subtraction stays right if the tick count wraps. Each line gets about 10 ms
        // of DeliverPending calls, about one second for the 100 lines.
        while (GetTickCount() - tick < 10) {
            front.DeliverPending();
            Sleep(1);
        }
    }
    Sleep(100);
    Settle();
    RemoveWindowSubclass(log, &RecordPaints, 1);
    // 40 + 100 lines, each ending in CR LF, plus the empty line after the last one, gives 141.
    EXPECT_EQ(box().Content().LineCount(), 141u);
    ASSERT_FALSE(painted.empty());
    // At most 60 paints for about a second of lines, and each paint covers less than half the
    // client height.
    EXPECT_LE(painted.size(), 60u) << "paints are paced";
    RECT client{};
    GetClientRect(log, &client);
    for (const int rows : painted) {
        EXPECT_LT(rows, client.bottom / 2) << "only what changed is painted";
    }
    EXPECT_EQ(box().VisibleRows().back().line, box().Content().LineCount() - 1);
}

// At its budget the log keeps the newest lines, and select-all and copy give every line kept.
TEST_F(LogWindowTest, AFullLogKeepsTheNewestAndCopiesWhole) {
    // The budget is four text blocks. A separate log window is made with that budget and destroyed
    // at the end.
    const std::size_t budget = 4 * console_log::LogText::kBlockBytes;
    ui::win32::LogWindow* small =
        ui::win32::LogWindow::Create(window(), 9000, {0, 300, 451, 410}, budget);
    std::string last;
    for (int i = 0; i < 5000; ++i) {
        last = std::to_string(i) + " 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF \r\n";
        small->box().append(last);
    }
    small->ShowChangesNow();
    // After 5000 lines, memory stays within the budget. The window text ends with the newest line
    // and equals the model's text.
    EXPECT_LE(small->box().Content().MemoryUsed(), budget);
    const std::string kept = ui::win32::WindowText(small->window());
    EXPECT_TRUE(kept.ends_with(last));
    EXPECT_EQ(kept, small->box().text());
    // Select-all and copy put exactly the kept text on the clipboard.
    SendMessageW(small->window(), EM_SETSEL, 0, -1);
    SendMessageW(small->window(), WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), kept);
    DestroyWindow(small->window());
}

} // namespace
} // namespace win32_test
