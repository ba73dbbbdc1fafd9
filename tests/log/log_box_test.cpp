// The log box without a toolkit: edits leave exactly the text a plain edit box would; appends go
// to the end whatever the caret; the caret, the mouse and the keys move by rows and words; and
// a stream is painted a few tens of times a second, moving what is drawn and painting only the
// new rows.

#include "frame/utf8.h"
#include "log/click_counter.h"
#include "log/context_menu.h"
#include "log/log_box.h"
#include "tests/log/fixed_metrics.h"

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using console_log::Damage;
using console_log::Key;
using console_log::LogBox;
using console_log::LogText;
using console_log::Position;

class FakeHost final : public console_log::ViewHost {
  public:
    bool ScheduleShowChanges(std::chrono::milliseconds delay) override {
        if (refusals > 0) {
            --refusals;
            return false;
        }
        delays.push_back(delay);
        due = now + delay;
        return true;
    }
    void StartDragSteps(std::chrono::milliseconds period) override { drag_steps = period; }
    void StopDragSteps() override { drag_steps.reset(); }
    void Repaint(const Damage& damage) override { repaints.push_back(damage); }
    void SetClipboard(std::shared_ptr<const LogText> text) override { clipboard = text->Utf16(); }
    std::u16string ClipboardText() override { return clipboard; }
    void SelectionMade() override { ++selections; }
    console_log::PaintPacer::Clock::time_point Now() const override { return now; }

    console_log::PaintPacer::Clock::time_point now{};
    std::optional<console_log::PaintPacer::Clock::time_point> due;
    std::vector<std::chrono::milliseconds> delays;
    int refusals = 0; // schedules to refuse, as a full message queue does
    std::optional<std::chrono::milliseconds> drag_steps; // their period while they run
    std::vector<Damage> repaints;
    std::u16string clipboard;
    int selections = 0;
};

// The text box every user knows, written plainly over one string: what the log box must match.
class PlainEditBox {
  public:
    std::u16string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    std::u16string clipboard;

    void Select(std::size_t a, std::size_t c) {
        anchor = a;
        caret = c;
    }
    void Insert(std::u16string_view typed) {
        const std::size_t from = std::min(anchor, caret);
        const std::size_t to = std::max(anchor, caret);
        text.replace(from, to - from, typed);
        caret = anchor = from + typed.size();
        edits.push_back({from, to, typed.size()});
    }
    // Where an offset taken before the edits stands after them: an edit after it, or an insertion
    // at it, leaves it be; text replaced around it takes it to where the replacement starts.
    std::size_t Follow(std::size_t offset) const {
        for (const Edit& edit : edits) {
            if (offset > edit.from) {
                offset = offset < edit.to ? edit.from : offset - (edit.to - edit.from) + edit.size;
            }
        }
        // Never between CR and LF: the edit box puts it before the CR.
        if (offset > 0 && offset < text.size() && text[offset - 1] == u'\r' &&
            text[offset] == u'\n') {
            --offset;
        }
        return offset;
    }
    struct Edit {
        std::size_t from;
        std::size_t to;
        std::size_t size;
    };
    std::vector<Edit> edits;
    void Delete(std::size_t from, std::size_t to) {
        anchor = from;
        caret = to;
        Insert(u"");
    }
    bool Selected() const { return caret != anchor; }
    void Backspace() { Selected() ? Insert(u"") : Delete(Previous(caret), caret); }
    void WordBackspace() { Selected() ? Insert(u"") : Delete(PreviousWord(caret), caret); }
    void DeleteKey() { Selected() ? Insert(u"") : Delete(caret, Next(caret)); }
    void WordDelete() { Selected() ? Insert(u"") : Delete(caret, NextWord(caret)); }
    void WordRight() { caret = anchor = NextWord(caret); }
    void WordLeft() { caret = anchor = PreviousWord(caret); }
    void Cut() {
        const auto [from, to] = std::minmax(anchor, caret);
        if (from != to) {
            clipboard = text.substr(from, to - from);
        }
        Insert(u"");
    }
    void Append(std::u16string_view line) {
        caret = anchor = text.size();
        Insert(line);
    }

  private:
    bool LineEndAt(std::size_t i) const {
        return text[i] == u'\n' ||
               (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
    }
    static int KindOf(char16_t c) {
        if (c == u' ' || c == u'\t' || c == 0x3000) {
            return 0;
        }
        const bool word = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
        return word ? 1 : 2;
    }
    std::size_t Previous(std::size_t at) const {
        if (at == 0) {
            return 0;
        }
        if (at >= 2 && text[at - 2] == u'\r' && text[at - 1] == u'\n') {
            return at - 2;
        }
        if (at >= 2 && text[at - 1] >= 0xDC00 && text[at - 1] <= 0xDFFF && text[at - 2] >= 0xD800 &&
            text[at - 2] <= 0xDBFF) {
            return at - 2;
        }
        return at - 1;
    }
    std::size_t Next(std::size_t at) const {
        if (at >= text.size()) {
            return text.size();
        }
        if (LineEndAt(at)) {
            return at + (text[at] == u'\r' ? 2 : 1);
        }
        return at + (text[at] >= 0xD800 && text[at] <= 0xDBFF ? 2 : 1);
    }
    std::size_t PreviousWord(std::size_t at) const {
        if (at == 0 || text[at - 1] == u'\n') {
            return Previous(at);
        }
        while (at > 0 && text[at - 1] != u'\n' && KindOf(text[at - 1]) == 0) {
            --at;
        }
        if (at == 0 || text[at - 1] == u'\n') {
            return at;
        }
        const int kind = KindOf(text[at - 1]);
        while (at > 0 && text[at - 1] != u'\n' && KindOf(text[at - 1]) == kind) {
            --at;
        }
        return at;
    }
    std::size_t NextWord(std::size_t at) const {
        if (at >= text.size() || LineEndAt(at)) {
            return Next(at);
        }
        const int kind = KindOf(text[at]);
        while (kind != 0 && at < text.size() && !LineEndAt(at) && KindOf(text[at]) == kind) {
            ++at;
        }
        while (at < text.size() && !LineEndAt(at) && KindOf(text[at]) == 0) {
            ++at;
        }
        return at;
    }
};

enum class Op {
    Select,
    Type,
    Backspace,
    WordBackspace,
    Delete,
    WordDelete,
    Enter,
    Cut,
    Paste,
    Commit,
    Append,
    WordRight,
    WordLeft
};
struct Step {
    Op op;
    std::size_t anchor = 0; // Select: offsets
    std::size_t caret = 0;
    std::u16string text{};
};

class LogBoxTest : public ::testing::Test {
  protected:
    LogBoxTest() { box.Resize(200, 100); }

    // Shows the changes when the box asked for it, up to `until`, as the view's timer would.
    void RunUntil(console_log::PaintPacer::Clock::time_point until) {
        while (host.due && *host.due <= until) {
            host.now = *host.due;
            host.due.reset();
            box.ShowChanges();
        }
        host.now = until;
    }

    void Do(const Step& step, PlainEditBox& plain) {
        switch (step.op) {
        case Op::Select:
            box.Select(step.anchor, step.caret);
            plain.Select(step.anchor, step.caret);
            break;
        case Op::Type: {
            box.Type(step.text);
            // Keys such as Enter come as keys: typed text holds no control character.
            std::u16string typed = step.text;
            std::erase_if(typed, [](char16_t c) { return c < 0x20 || c == 0x7F; });
            if (!typed.empty()) {
                plain.Insert(typed);
            }
            break;
        }
        case Op::Backspace:
            box.PressKey(Key::Backspace, {});
            plain.Backspace();
            break;
        case Op::WordBackspace:
            box.PressKey(Key::Backspace, {.control = true});
            plain.WordBackspace();
            break;
        case Op::Delete:
            box.PressKey(Key::Delete, {});
            plain.DeleteKey();
            break;
        case Op::WordDelete:
            box.PressKey(Key::Delete, {.control = true});
            plain.WordDelete();
            break;
        case Op::WordRight:
            box.PressKey(Key::Right, {.control = true});
            plain.WordRight();
            break;
        case Op::WordLeft:
            box.PressKey(Key::Left, {.control = true});
            plain.WordLeft();
            break;
        case Op::Enter:
            box.PressKey(Key::Enter, {});
            plain.Insert(u"\r\n");
            break;
        case Op::Cut:
            box.PressKey(Key::X, {.control = true});
            plain.Cut();
            break;
        case Op::Paste:
            host.clipboard = step.text.empty() ? host.clipboard : step.text;
            plain.clipboard = host.clipboard;
            box.PressKey(Key::V, {.control = true});
            plain.Insert(plain.clipboard);
            break;
        case Op::Commit:
            box.SetComposition(u"ni");
            box.Commit(step.text);
            plain.Insert(step.text);
            break;
        case Op::Append:
            box.append(frame::Utf8FromUtf16(step.text));
            plain.Append(step.text);
            break;
        }
    }

    void Replay(const std::vector<Step>& steps, const std::string& name) {
        box.setText("");
        host.clipboard.clear();
        PlainEditBox plain;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Do(steps[i], plain);
            ASSERT_EQ(box.Content().Utf16(), plain.text) << name << ", step " << i;
            ASSERT_EQ(box.Content().Offset(box.CaretPosition()), plain.caret)
                << name << ", step " << i;
            ASSERT_EQ(host.clipboard, plain.clipboard) << name << ", step " << i;
        }
    }

    FakeHost host;
    LogBox box{host, test_support::FixedMetrics()};
};

TEST_F(LogBoxTest, EditsLeaveTheTextAPlainEditBoxWould) {
    const std::vector<std::pair<std::string, std::vector<Step>>> table{
        {"typing into received lines",
         {{Op::Append, 0, 0, u"01 02 \r\n"},
          {Op::Append, 0, 0, u"03 \r\n"},
          {Op::Select, 3, 3},
          {Op::Type, 0, 0, u"x"},
          {Op::Backspace},
          {Op::Backspace},
          {Op::Enter},
          {Op::Delete},
          {Op::WordBackspace},
          {Op::Append, 0, 0, u"04 \r\n"}}},
        {"a line end goes as one",
         {{Op::Append, 0, 0, u"AA \r\n"},
          {Op::Append, 0, 0, u"BB \r\n"},
          {Op::Select, 5, 5},
          {Op::Backspace},
          {Op::Select, 3, 3},
          {Op::Delete},
          {Op::Delete},
          {Op::Enter},
          {Op::Select, 0, 0},
          {Op::Enter},
          {Op::Backspace}}},
        {"across several lines",
         {{Op::Append, 0, 0, u"port opened: COM3 9600\r\n"},
          {Op::Append, 0, 0, u"01 10 00 1F \r\n"},
          {Op::Append, 0, 0, u"02 \r\n"},
          {Op::Select, 30, 8},
          {Op::Delete},
          {Op::Select, 2, 12},
          {Op::Cut},
          {Op::Paste},
          {Op::Paste},
          {Op::Select, 0, 20},
          {Op::Type, 0, 0, u"new"}}},
        {"words, forwards and backwards",
         {{Op::Append, 0, 0, u"port opened: COM3 9600\r\n"},
          {Op::Select, 12, 12},
          {Op::WordBackspace},
          {Op::WordBackspace},
          {Op::WordDelete},
          {Op::WordDelete},
          {Op::Select, 9, 9},
          {Op::WordDelete},
          {Op::WordDelete},
          {Op::WordBackspace}}},
        {"an ideographic space is a space between words",
         {{Op::Type, 0, 0, u"abc\u3000def \u3000 汉字"},
          {Op::Select, 0, 0},
          {Op::WordRight},
          {Op::WordRight},
          {Op::WordLeft},
          {Op::WordLeft},
          {Op::Select, 3, 3},
          {Op::WordRight},
          {Op::WordDelete}}},
        {"input methods and other scripts",
         {{Op::Append, 0, 0, u"01 02 \r\n"},
          {Op::Select, 3, 3},
          {Op::Commit, 0, 0, u"汉字"},
          {Op::Type, 0, 0, u"\U0001F600"},
          {Op::Backspace},
          {Op::Commit, 0, 0, u"\U0001F600"},
          {Op::Append, 0, 0, u"FF \r\n"},
          {Op::Select, 4, 4},
          {Op::Delete}}},
        {"pasting line ends of every kind",
         {{Op::Type, 0, 0, u"ab"},
          {Op::Paste, 0, 0, u"1\n2\r3\r\n"},
          {Op::Backspace},
          {Op::Backspace},
          {Op::Backspace},
          {Op::Type, 0, 0, u"\r"},
          {Op::Paste},
          {Op::Select, 2, 4},
          {Op::Delete}}},
        {"typing after the end, then a received line",
         {{Op::Append, 0, 0, u"AA \r\n"},
          {Op::Type, 0, 0, u"note"},
          {Op::Append, 0, 0, u"BB \r\n"},
          {Op::Select, 1, 9},
          {Op::Cut},
          {Op::Append, 0, 0, u"CC \r\n"}}},
    };
    for (const auto& [name, steps] : table) {
        Replay(steps, name);
    }
}

// The same, with random edits at random places.
TEST_F(LogBoxTest, RandomEditsLeaveTheTextAPlainEditBoxWould) {
    const std::vector<std::u16string> texts{u"01 02 \r\n", u"x",          u" ",
                                            u"汉",         u"\U0001F600", u"A\r\nB",
                                            u"AB CD \r\n", u"\n",         u"port close\r\n"};
    std::mt19937 random(11);
    box.setText("");
    PlainEditBox plain;
    for (int i = 0; i < 4000; ++i) {
        Step step{static_cast<Op>(random() % 13)};
        const auto offset = [&] {
            std::size_t at = random() % (plain.text.size() + 1);
            // Never inside CR LF or a surrogate pair, where no caret can be.
            while (at > 0 && at < plain.text.size() &&
                   ((plain.text[at - 1] == u'\r' && plain.text[at] == u'\n') ||
                    (plain.text[at] >= 0xDC00 && plain.text[at] <= 0xDFFF))) {
                --at;
            }
            return at;
        };
        step.anchor = offset();
        step.caret = random() % 2 ? offset() : step.anchor;
        step.text = texts[random() % texts.size()];
        if (step.op == Op::Append && !step.text.ends_with(u"\r\n")) {
            step.text += u"\r\n";
        }
        // A selection followed through the step, as the context menu holds one.
        const auto held = box.FollowSelection();
        const std::size_t held_anchor = plain.anchor;
        const std::size_t held_caret = plain.caret;
        plain.edits.clear();
        Do(step, plain);
        const std::string what = "step " + std::to_string(i) + ": op " +
                                 std::to_string(static_cast<int>(step.op)) + " at " +
                                 std::to_string(step.anchor) + ".." + std::to_string(step.caret);
        ASSERT_EQ(box.Content().Utf16(), plain.text) << what;
        ASSERT_EQ(box.Content().Offset(box.CaretPosition()), plain.caret) << what;
        ASSERT_EQ(box.Content().Offset(held->anchor), plain.Follow(held_anchor)) << what;
        ASSERT_EQ(box.Content().Offset(held->caret), plain.Follow(held_caret)) << what;
    }
}

TEST_F(LogBoxTest, AppendGoesAfterTheEndWhateverTheCaretAndShowsIt) {
    box.Type(u"note");
    box.Select(1, 3);
    box.append("port opened: COM3 9600\r\n");
    box.append("01 02 \r\n");
    EXPECT_EQ(box.text(), "noteport opened: COM3 9600\r\n01 02 \r\n");
    EXPECT_FALSE(box.HasSelection());
    EXPECT_EQ(box.CaretPosition(), box.Content().End());
    for (int i = 0; i < 50; ++i) {
        box.Select(0, 2);
        box.append("AA BB \r\n");
    }
    EXPECT_EQ(box.CaretPosition(), box.Content().End());
    // The end is in view: the last row is the last line.
    const auto rows = box.VisibleRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().line, box.Content().LineCount() - 1);
    EXPECT_EQ(box.ScrollBar().value, box.ScrollBar().maximum);

    box.setText("A\r\nB\rC\n汉\r\n");
    EXPECT_EQ(box.text(), "A\r\nB\rC\n汉\r\n");
    EXPECT_EQ(box.CaretPosition(), Position{});
    box.setText("");
    EXPECT_EQ(box.text(), "");
}

// 200 x 100 with a 4-pixel margin: rows of 192 pixels, 6 rows in view. A received line of 40
// bytes ("01 " is 15 wide, the last space of a row hangs) takes three rows of 13 bytes and one
// of 1.
TEST_F(LogBoxTest, KeysMoveByRowsAndWords) {
    std::string line;
    for (int i = 0; i < 40; ++i) {
        line += "01 ";
    }
    box.append("port opened: COM3 9600\r\n");
    box.append(line + "\r\n");
    box.Select(0, 0);
    const auto press = [this](Key key, console_log::Modifiers m = {}) { box.PressKey(key, m); };

    press(Key::Down);
    EXPECT_EQ(box.CaretPosition(), (Position{1, 0}));
    press(Key::End);
    EXPECT_EQ(box.CaretPosition(), (Position{1, 39})) << "the end of the first row";
    EXPECT_EQ(box.Caret().y, box.Margin() + 14) << "shown on the first row, not the second";
    press(Key::Down);
    EXPECT_EQ(box.CaretPosition(), (Position{1, 78})) << "the end of the second row";
    press(Key::Home);
    EXPECT_EQ(box.CaretPosition(), (Position{1, 39}));
    press(Key::Right, {.control = true});
    EXPECT_EQ(box.CaretPosition(), (Position{1, 42}));
    press(Key::Left, {.shift = true, .control = true});
    press(Key::Left, {.shift = true, .control = true});
    EXPECT_EQ(box.CaretPosition(), (Position{1, 36}));
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), u"01 01 ");
    press(Key::Up, {.shift = true});
    EXPECT_EQ(box.CaretPosition(), (Position{0, 22})) << "x 180 is past the end of line 0";
    press(Key::Down);
    EXPECT_EQ(box.CaretPosition(), (Position{1, 36})) << "back to the x it came from";
    press(Key::Home);
    press(Key::Up);
    EXPECT_EQ(box.CaretPosition(), (Position{0, 0})) << "from the x Home went to";
    press(Key::End, {.control = true});
    EXPECT_EQ(box.CaretPosition(), box.Content().End());
    press(Key::Home, {.shift = true, .control = true});
    EXPECT_EQ(box.Content().Offset(box.AnchorPosition()), box.Content().Length());
    EXPECT_EQ(box.CaretPosition(), Position{});
    press(Key::A, {.control = true});
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), box.Content().Utf16());
    press(Key::C, {.control = true});
    EXPECT_EQ(host.clipboard, box.Content().Utf16());
    EXPECT_FALSE(box.PressKey(Key::C, {})) << "a plain letter is typed, not a command";
}

// A front names its codes; the box takes those keys and the four letters, and nothing else.
TEST(KeyTableTest, AToolkitsCodesAreTheBoxsKeys) {
    const console_log::KeyCodes codes{.left = 101,
                                      .right = 102,
                                      .up = 103,
                                      .down = 104,
                                      .home = 105,
                                      .end = 106,
                                      .page_up = 107,
                                      .page_down = 108,
                                      .backspace = 109,
                                      .delete_key = 110,
                                      .enter = 111,
                                      .keypad_enter = 112,
                                      .insert = 113};
    const std::vector<std::pair<int, std::optional<Key>>> table{
        {101, Key::Left},      {102, Key::Right},   {103, Key::Up},      {104, Key::Down},
        {105, Key::Home},      {106, Key::End},     {107, Key::PageUp},  {108, Key::PageDown},
        {109, Key::Backspace}, {110, Key::Delete},  {111, Key::Enter},   {112, Key::Enter},
        {113, Key::Insert},    {'A', Key::A},       {'C', Key::C},       {'V', Key::V},
        {'X', Key::X},         {'B', std::nullopt}, {'a', std::nullopt}, {0, std::nullopt}};
    for (const auto& [code, key] : table) {
        EXPECT_EQ(console_log::KeyOf(code, codes), key) << "code " << code;
    }
}

// A press is the third click right after a double click, near it; times on a 32-bit clock that
// wraps. Each case: the clicks before (a double click when `double_click`), then the press.
TEST(ClickCounterTest, AThirdClickComesSoonAfterADoubleClickAndNearIt) {
    struct Click {
        std::uint32_t time;
        double x;
        double y;
        bool double_click = false;
    };
    struct Case {
        std::string what;
        std::vector<Click> before;
        Click press;
        int clicks;
    };
    const console_log::ClickSlop slop{500, 2, 2};
    const std::vector<Case> table{
        {"soon and near", {{1000, 10, 10, true}}, {1400, 11, 8}, 3},
        {"at the interval's end", {{1000, 10, 10, true}}, {1500, 10, 10}, 3},
        {"too late", {{1000, 10, 10, true}}, {1501, 10, 10}, 1},
        {"too far", {{1000, 10, 10, true}}, {1100, 13, 10}, 1},
        {"no double click before", {}, {100, 0, 0}, 1},
        {"across the clock's wrap", {{0xFFFFFF00, 10, 10, true}}, {0x10, 10, 10}, 3},
        {"a fourth click", {{1000, 10, 10, true}, {1100, 10, 10}}, {1200, 10, 10}, 1},
        // 24.9 days up: the clock reads negative as a signed number.
        {"a press after a run, with the clock past 2^31",
         {{0x90000000, 10, 10, true}, {0x90000100, 10, 10}},
         {0x90001000, 10, 10},
         1},
        {"the first press after 24.9 days, where the last double click was",
         {},
         {0x90000000, 0, 0},
         1},
        {"a clock that went back", {{5000, 10, 10, true}}, {4000, 10, 10}, 1},
    };
    for (const Case& c : table) {
        console_log::ClickCounter counter;
        for (const Click& click : c.before) {
            if (click.double_click) {
                counter.DoubleClick(click.time, click.x, click.y);
            } else {
                counter.Press(click.time, click.x, click.y, slop);
            }
        }
        EXPECT_EQ(counter.Press(c.press.time, c.press.x, c.press.y, slop), c.clicks) << c.what;
    }
}

TEST_F(LogBoxTest, ClicksSelectCharactersWordsAndLines) {
    box.append("01 10 00 1F \r\n");
    box.append("port close\r\n");
    const double row = 14;
    const double margin = box.Margin();
    // A double click anywhere inside a word selects the whole word. "01 " is 15 wide, letters 7.
    const std::vector<std::tuple<double, double, std::u16string>> words{
        {20, 2, u"10"},          // the second word
        {7, 2, u"01"},           // inside the first word of the line, not at its start
        {2, 2, u"01"},           // at its start
        {10, row + 2, u"port"},  // the first word of the next line
        {33, row + 2, u"close"}, // and its last
    };
    for (const auto& [x, y, word] : words) {
        box.MousePress(margin + x, margin + y, 2, false);
        box.MouseRelease();
        EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), word)
            << "at x " << x << ", y " << y;
    }
    EXPECT_EQ(host.selections, static_cast<int>(words.size()));

    box.MousePress(margin + 20, margin + 2, 3, false);
    box.MouseRelease();
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), u"01 10 00 1F \r\n");

    // Press, drag to the next line, release: the selection runs between the two points.
    box.MousePress(margin + 15, margin + 2, 1, false);
    box.MouseMove(margin + 14, margin + row + 2);
    box.MouseRelease();
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), u"10 00 1F \r\npo");
    // Shift and a click extend it.
    box.MousePress(margin + 0, margin + 2, 1, true);
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), u"01 ");
    box.MouseRelease();
    // A click below the text puts the caret in its last row.
    box.MousePress(margin + 500, 90, 1, false);
    EXPECT_EQ(box.CaretPosition(), box.Content().End());
    box.MouseRelease();

    box.InsertAt(margin, margin + 2, u"X");
    EXPECT_EQ(box.text(), "X01 10 00 1F \r\nport close\r\n");
}

// The selected band of each row, in x: a line end inside the selection shows as a space's width
// after the line's text, so an empty line inside a selection shows a band of its own.
TEST_F(LogBoxTest, EachRowShowsItsPartOfTheSelection) {
    box.setText("AB\r\n\r\nCD\r\nEF"); // letters 7 wide, a space 3, the margin 4
    using Band = std::pair<double, double>;
    const Band none{0, 0};
    const struct {
        const char* what;
        std::size_t anchor;
        std::size_t caret;
        std::vector<Band> bands; // of the four rows
    } cases[] = {
        {"within a line", 0, 1, {{4, 11}, none, none, none}},
        {"through a line end, to the next line's start", 1, 4, {{11, 21}, none, none, none}},
        {"an empty line inside the selection", 1, 7, {{11, 21}, {4, 7}, {4, 11}, none}},
        {"the same, selected backwards", 7, 1, {{11, 21}, {4, 7}, {4, 11}, none}},
        {"everything: the last line has no line end", 0, 12, {{4, 21}, {4, 7}, {4, 21}, {4, 18}}},
        {"nothing", 5, 5, {none, none, none, none}},
    };
    for (const auto& c : cases) {
        box.Select(c.anchor, c.caret);
        const auto rows = box.VisibleRows();
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(Band(rows[i].selection_left, rows[i].selection_right), c.bands[i])
                << c.what << ", row " << i;
        }
    }
}

// Held below the box, a drag scrolls a row a step and selects what comes into view; the view
// steps it only while the pointer stays outside.
TEST_F(LogBoxTest, ADragOutsideTheBoxScrollsARowAStep) {
    for (int i = 0; i < 20; ++i) {
        box.append(std::to_string(i) + "\r\n");
    }
    box.ScrollToLine(0);
    const double margin = box.Margin();
    box.MousePress(margin, margin + 2, 1, false);
    box.MouseMove(margin, margin + 30);
    EXPECT_FALSE(host.drag_steps) << "inside the box";
    box.MouseMove(margin + 3, 150);
    ASSERT_TRUE(host.drag_steps);
    EXPECT_EQ(*host.drag_steps, LogBox::kDragStepPeriod);
    EXPECT_EQ(box.ScrollBar().value, 1u) << "the move itself steps once";
    box.DragStep();
    box.DragStep();
    EXPECT_EQ(box.ScrollBar().value, 3u);
    EXPECT_EQ(box.CaretPosition(), (Position{9, 1})) << "the bottom row, at the pointer's x";
    box.MouseMove(margin, margin + 2);
    EXPECT_FALSE(host.drag_steps) << "back inside";
    box.MouseMove(margin, -5);
    EXPECT_TRUE(host.drag_steps) << "above the box";
    box.DragStep();
    EXPECT_EQ(box.ScrollBar().value, 1u);
    box.MouseRelease();
    EXPECT_FALSE(host.drag_steps) << "released";
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), u"0\r\n");
    box.DragStep();
    EXPECT_EQ(box.ScrollBar().value, 1u) << "a step after the release does nothing";
}

// The context menu acts on the selection as it was when it opened, though a line arrives while
// it is open and puts the caret at the end.
TEST_F(LogBoxTest, TheContextMenuActsOnTheSelectionItOpenedOn) {
    using Command = console_log::ContextMenu::Command;
    struct Case {
        Command command;
        std::string text;
        std::u16string clipboard;
    };
    const std::vector<Case> table{
        {Command::Cut, "one  three\r\nAA \r\n", u"two"},
        {Command::Copy, "one two three\r\nAA \r\n", u"two"},
        {Command::Delete, "one  three\r\nAA \r\n", u"pasted"},
        {Command::Paste, "one pasted three\r\nAA \r\n", u"pasted"},
        {Command::SelectAll, "one two three\r\nAA \r\n", u"pasted"},
    };
    for (const Case& c : table) {
        box.setText("one two three\r\n");
        host.clipboard = u"pasted";
        box.Select(4, 7);
        console_log::ContextMenu menu(box, true);
        box.append("AA \r\n");
        ASSERT_FALSE(box.HasSelection());
        menu.Choose(c.command);
        EXPECT_EQ(box.text(), c.text) << static_cast<int>(c.command);
        EXPECT_EQ(host.clipboard, c.clipboard) << static_cast<int>(c.command);
    }
    EXPECT_EQ(box.Content().Text(box.AnchorPosition(), box.CaretPosition()), box.Content().Utf16())
        << "select all selects all, the new line included";

    // What can be chosen, on an empty box and on a selection.
    const auto enabled = [](const console_log::ContextMenu& menu) {
        std::string out;
        for (const auto& item : menu.Items()) {
            out += item.enabled ? '1' : '0';
        }
        return out;
    };
    box.setText("");
    EXPECT_EQ(enabled(console_log::ContextMenu(box, false)), "00000");
    EXPECT_EQ(enabled(console_log::ContextMenu(box, true)), "00100");
    box.setText("one");
    box.Select(0, 1);
    EXPECT_EQ(enabled(console_log::ContextMenu(box, false)), "11011");

    // Lines the budget drops from above the selection while the menu is open.
    FakeHost small_host;
    LogBox small(small_host, test_support::FixedMetrics(), 4 * LogText::kBlockBytes);
    for (int i = 0; i < 3000; ++i) {
        small.append(std::to_string(i) + " AA BB CC DD EE FF \r\n");
    }
    const std::size_t line = small.Content().LineCount() - 2;
    small.Select(small.Content().Offset({line, 0}), small.Content().Offset({line, 4}));
    console_log::ContextMenu menu(small, false);
    const std::uint64_t cut = small.LinesCut();
    for (int i = 0; i < 9000; ++i) {
        small.append("00 11 22 33 \r\n");
    }
    ASSERT_GT(small.LinesCut(), cut);
    menu.Choose(Command::Copy);
    EXPECT_EQ(small_host.clipboard, u"2999");
}

// A stream of one line a poll is painted once a period, each paint moving what is drawn up by
// the lines that came and painting only those; a line after a quiet spell is painted at once.
TEST_F(LogBoxTest, AStreamIsPaintedAFewTensOfTimesASecondAndOnlyWhatIsNew) {
    for (int i = 0; i < 20; ++i) {
        box.append("AA BB \r\n"); // fills the view first
    }
    RunUntil(host.now + 1s);
    host.repaints.clear();
    host.delays.clear();

    for (int tick = 0; tick < 100; ++tick) { // one second of 10 ms polls
        box.append("01 02 03 \r\n");
        RunUntil(host.now + 10ms);
    }
    const std::size_t while_streaming = host.repaints.size();
    RunUntil(host.now + 100ms); // the stream stops: its last lines are painted all the same
    // The first line at once, then the lines of each period together, each with a poll.
    constexpr auto kPaintsASecond = static_cast<std::size_t>(1s / console_log::PaintPacer::kPeriod);
    constexpr auto kLinesAPaint = static_cast<int>(console_log::PaintPacer::kPeriod / 10ms);
    EXPECT_GE(host.repaints.size(), kPaintsASecond);
    EXPECT_LE(host.repaints.size(), kPaintsASecond + 2);
    EXPECT_EQ(host.repaints.size(), while_streaming + 1);
    EXPECT_EQ(std::count(host.delays.begin(), host.delays.end(), 0ms),
              static_cast<std::ptrdiff_t>(while_streaming))
        << "every paint of the stream came with a poll, none woke the program by itself";
    int rows = 0;
    for (const Damage& damage : host.repaints) {
        EXPECT_FALSE(damage.everything);
        EXPECT_LE(damage.scroll_rows, kLinesAPaint);
        rows += damage.scroll_rows;
        double painted = 0;
        for (const auto& [top, bottom] : damage.bands) {
            painted += bottom - top;
        }
        // The new rows, and the last partly shown one.
        EXPECT_LE(painted, 14.0 * (damage.scroll_rows + 2));
    }
    EXPECT_EQ(rows, 100) << "what is drawn moved with every line";

    RunUntil(host.now + 1s); // quiet
    host.delays.clear();
    box.append("FF \r\n");
    ASSERT_EQ(host.delays.size(), 1u);
    EXPECT_EQ(host.delays.front(), 0ms) << "a line after a quiet spell shows at once";
}

// What the user does is painted at once, even in the middle of a stream.
TEST_F(LogBoxTest, TypingIsNotHeldBehindTheStream) {
    box.append("AA \r\n");
    RunUntil(host.now + 5ms);
    box.append("BB \r\n"); // within the period: paced
    ASSERT_FALSE(host.delays.empty());
    EXPECT_GT(host.delays.back(), 0ms);
    box.Type(u"x");
    EXPECT_EQ(host.delays.back(), 0ms);
}

// A view that could not schedule a paint is asked again at the next change, rather than the
// paint being waited for ever after.
TEST_F(LogBoxTest, APaintTheViewCouldNotScheduleIsAskedForAgain) {
    box.append("AA \r\n");
    RunUntil(host.now + 1s);
    for (const bool urgent : {true, false}) {
        host.repaints.clear();
        host.refusals = 1;
        box.append("BB \r\n"); // refused
        RunUntil(host.now + 1s);
        ASSERT_TRUE(host.repaints.empty());
        if (urgent) {
            box.Type(u"x");
        } else {
            box.append("CC \r\n");
        }
        RunUntil(host.now + 1s);
        EXPECT_EQ(host.repaints.size(), 1u) << (urgent ? "typed" : "appended");
    }
}

TEST_F(LogBoxTest, TheBudgetKeepsTheViewTheCaretAndTheNewestLines) {
    FakeHost small_host;
    LogBox small(small_host, test_support::FixedMetrics(), 4 * LogText::kBlockBytes);
    small.Resize(200, 100);
    std::string last;
    for (int i = 0; i < 20000; ++i) {
        last = std::to_string(i) + " AA BB CC DD EE FF \r\n";
        small.append(last);
        if (i % 500 == 0) {
            small.ShowChanges();
        }
    }
    small.ShowChanges();
    EXPECT_LE(small.Content().MemoryUsed(), 4 * LogText::kBlockBytes);
    EXPECT_TRUE(small.text().ends_with(last));
    EXPECT_EQ(small.CaretPosition(), small.Content().End());
    EXPECT_EQ(small.VisibleRows().back().line, small.Content().LineCount() - 1);
    // Selecting all of it and copying gives every line kept.
    small.SelectAll();
    small.Copy();
    EXPECT_EQ(small_host.clipboard, small.Content().Utf16());
}

#ifdef __GLIBC__
// However many lines come between two paints, the box holds little beyond the log's blocks.
TEST_F(LogBoxTest, LinesBetweenPaintsCostNoMoreThanTheirBlocks) {
    const auto heap = [] { return static_cast<double>(mallinfo2().uordblks); };
    const double before = heap() - static_cast<double>(box.Content().MemoryUsed());
    for (int i = 0; i < 200000; ++i) {
        box.append("01 02 03 04 05 06 07 08 \r\n"); // no paint in between
    }
    const double after = heap() - static_cast<double>(box.Content().MemoryUsed());
    EXPECT_LT(after - before, 4e6);
}
#endif

TEST_F(LogBoxTest, TheWheelAndTheScrollBarMoveTheViewNotTheCaret) {
    for (int i = 0; i < 30; ++i) {
        box.append(std::to_string(i) + "\r\n");
    }
    const Position caret = box.CaretPosition();
    EXPECT_EQ(box.ScrollBar().maximum, 25u) << "31 lines, 6 in view";
    box.ScrollToLine(3);
    EXPECT_EQ(box.VisibleRows().front().line, 3u);
    box.ScrollRows(-5);
    EXPECT_EQ(box.VisibleRows().front().line, 0u);
    box.ScrollRows(100);
    EXPECT_EQ(box.ScrollBar().value, 25u);
    EXPECT_EQ(box.CaretPosition(), caret);

    // The wheel, from line 10: a notch is 120, finer wheels send parts of one, and what does not
    // make a whole row yet waits for the next turn.
    struct Turn {
        std::string what;
        std::vector<int> deltas;
        long rows_per_notch;
        std::size_t top;
    };
    const std::vector<Turn> turns{
        {"a notch up, three rows a notch", {120}, 3, 7},
        {"a notch down", {-120}, 3, 13},
        {"four quarters of a notch", {30, 30, 30, 30}, 3, 7},
        {"a third of a notch, three times", {40, 40, 40}, 1, 9},
        {"a part up, the same part down", {60, -60, 60}, 1, 10},
        {"a row a notch", {240}, 1, 8},
    };
    for (const Turn& turn : turns) {
        LogBox wheel_box(host, test_support::FixedMetrics());
        wheel_box.Resize(200, 100);
        for (int i = 0; i < 30; ++i) {
            wheel_box.append(std::to_string(i) + "\r\n");
        }
        wheel_box.ScrollToLine(10);
        for (const int delta : turn.deltas) {
            wheel_box.Wheel(delta, turn.rows_per_notch);
        }
        EXPECT_EQ(wheel_box.ScrollBar().value, turn.top) << turn.what;
    }
}

TEST_F(LogBoxTest, ACompositionShowsAtTheCaretUntilCommitted) {
    box.append("01 02 \r\n");
    box.Select(3, 3);
    box.SetComposition(u"ni hao");
    EXPECT_EQ(box.text(), "01 02 \r\n") << "not in the text yet";
    const auto rows = box.VisibleRows();
    EXPECT_EQ(rows.front().text, u"01 ni hao02 ");
    EXPECT_EQ(rows.front().composing_begin, 3u);
    EXPECT_EQ(rows.front().composing_end, 9u);
    box.Commit(u"你好");
    EXPECT_EQ(box.text(), "01 你好02 \r\n");
}

} // namespace
