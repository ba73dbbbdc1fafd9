// The log box's Qt view with real events: the keys, mouse, wheel, menu, input method and
// clipboard a user knows from any text box; a stream painted a few tens of times a second and
// only where something changed; everything within the budget, copied whole.

#include "frame/utf8.h"
#include "ui/qt/log_scroll_bar.h"
#include "ui/qt/log_view.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using console_log::Position;

constexpr int kWatchdogMs = 10000;

class LogViewTest : public ::testing::Test {
  protected:
    explicit LogViewTest(std::size_t budget = console_log::LogText::kDefaultBudget)
        : view(nullptr, budget) {
        view.resize(451, 110);
        view.show();
        QApplication::setActiveWindow(&view);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        QGuiApplication::clipboard()->clear();
    }

    console_log::LogBox& box() { return view.box(); }
    QWidget* area() { return view.viewport(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view, key, modifiers);
    }
    void Type(const char* text) { QTest::keyClicks(&view, text); }
    std::string Selected() {
        return frame::Utf8FromUtf16(
            box().Content().Text(box().AnchorPosition(), box().CaretPosition()));
    }
    // A point on row `row` (from the top of the view), `x` pixels into the text.
    QPoint At(double x, int row) {
        const double height = box().metrics().LineHeight();
        return QPoint(static_cast<int>(box().Margin() + x),
                      static_cast<int>(box().Margin() + (row + 0.5) * height));
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(area(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, area()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(area(), &move);
        QTest::mouseRelease(area(), Qt::LeftButton, {}, to);
    }

    ui::qt::LogView view;
};

TEST_F(LogViewTest, TheKeysOfAnyTextBox) {
    Type("abc def");
    Key(Qt::Key_Return);
    Type("01 02 ");
    EXPECT_EQ(box().text(), "abc def\r\n01 02 ") << "Enter reads back as CR LF";

    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(box().text(), "abc def\r\n01 ");
    Key(Qt::Key_Home);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(box().text(), "abc def01 ") << "the line end goes as one";
    Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Selected(), "def01 ");
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "def01 ");
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box().text(), "abc def01 def01 ");
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_Delete, Qt::ShiftModifier); // cut
    EXPECT_EQ(box().text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc def01 def01 ");
    Key(Qt::Key_Insert, Qt::ShiftModifier); // paste
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(box().text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc def01 def01 abc def01 def01 ");

    Type("x y");
    Key(Qt::Key_Left);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Insert, Qt::ControlModifier); // copy
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " ");
    Key(Qt::Key_Delete);
    Key(Qt::Key_Delete);
    EXPECT_EQ(box().text(), "x");
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Key(Qt::Key_Up);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_Escape);
    EXPECT_EQ(box().text(), "x") << "keys that edit nothing change nothing";
}

TEST_F(LogViewTest, TheMouseSelectsCharactersWordsAndLines) {
    box().append("01 10 00 1F \r\n");
    box().append("port close\r\n");
    view.ShowChangesNow();
    const double digit = box().metrics().Advance(U'0');
    const double group = 2 * digit + box().metrics().Advance(U' ');

    QTest::mouseClick(area(), Qt::LeftButton, {}, At(group + 0.2 * digit, 0));
    EXPECT_EQ(box().CaretPosition(), (Position{0, 3})) << "a click places the caret";
    QTest::mouseClick(area(), Qt::LeftButton, Qt::ShiftModifier, At(3 * group, 0));
    EXPECT_EQ(Selected(), "10 00 ") << "Shift and a click extend the selection";

    QTest::mouseDClick(area(), Qt::LeftButton, {}, At(group + digit, 0));
    EXPECT_EQ(Selected(), "10") << "a double click selects the word";
    QTest::mouseClick(area(), Qt::LeftButton, {}, At(group + digit, 0));
    EXPECT_EQ(Selected(), "01 10 00 1F \r\n") << "a third click selects the line";

    Drag(At(group, 0), At(2 * box().metrics().Advance(U'o'), 1));
    EXPECT_EQ(Selected(), "10 00 1F \r\npo");
}

TEST_F(LogViewTest, TheWheelAndTheScrollBarMoveTheViewNotTheCaret) {
    for (int i = 0; i < 100; ++i) {
        box().append(std::to_string(i) + " \r\n");
    }
    view.ShowChangesNow();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 90);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end is in view";
    const Position caret = box().CaretPosition();

    const QPoint middle = area()->rect().center();
    QWheelEvent up(middle, area()->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(area(), &up);
    view.ShowChangesNow();
    EXPECT_EQ(bar->value(), bar->maximum() - QApplication::wheelScrollLines());

    bar->setValue(10);
    view.ShowChangesNow();
    EXPECT_EQ(box().VisibleRows().front().line, 10u);
    EXPECT_EQ(box().CaretPosition(), caret);
}

// The context menu of a text box, without Undo (the log keeps none).
TEST_F(LogViewTest, TheContextMenuCutsCopiesPastesDeletesAndSelects) {
    Type("one two");
    // Opens the menu and chooses the item, a line arriving first when one is given.
    const auto choose = [this](const QString& caption, const char* arriving = nullptr) {
        QString seen;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            if (arriving != nullptr) {
                box().append(arriving);
            }
            for (QAction* action : menu->actions()) {
                seen += action->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('|');
                if (action->text().startsWith(caption) && action->isEnabled()) {
                    menu->setActiveAction(action);
                }
            }
            QTest::keyClick(menu,
                            menu->activeAction() != nullptr ? Qt::Key_Return : Qt::Key_Escape);
        });
        const QPoint at = area()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, area()->mapToGlobal(at));
        QApplication::sendEvent(area(), &event);
        return seen;
    };
    EXPECT_EQ(choose("Select &All"), "Cu&t|&Copy|&Paste|&Delete||Select &All|");
    EXPECT_EQ(Selected(), "one two");
    choose("&Copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one two");
    choose("&Delete");
    EXPECT_EQ(box().text(), "");
    choose("&Paste");
    choose("&Paste");
    EXPECT_EQ(box().text(), "one twoone two");
    Key(Qt::Key_Left, Qt::ShiftModifier);
    choose("Cu&t");
    EXPECT_EQ(box().text(), "one twoone tw");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "o");

    Key(Qt::Key_Home);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    choose("Cu&t", "01 02 \r\n");
    EXPECT_EQ(box().text(), "ne twoone tw01 02 \r\n") << "what was selected, though a line came";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "o");
}

// A composition shows at the caret, in the row, until the input method commits it.
TEST_F(LogViewTest, AnInputMethodComposesAtTheCaret) {
    box().append("01 02 \r\n");
    box().Select(3, 3);
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(&view, &composing);
    EXPECT_EQ(box().text(), "01 02 \r\n");
    EXPECT_EQ(box().VisibleRows().front().text, u"01 ni02 ");
    const QRect caret =
        static_cast<QWidget&>(view).inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(view.rect().contains(caret.center()));
    EXPECT_EQ(static_cast<QWidget&>(view).inputMethodQuery(Qt::ImSurroundingText).toString(),
              "01 02 ");
    EXPECT_EQ(static_cast<QWidget&>(view).inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(box().text(), "01 你02 \r\n");
    EXPECT_EQ(box().VisibleRows().front().text, u"01 你02 ");
}

TEST_F(LogViewTest, ADropGoesWhereItIsDropped) {
    box().append("one \r\n");
    box().append("two \r\n");
    view.ShowChangesNow();
    QMimeData dropped;
    dropped.setText("z");
    const auto drop = [&](QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(area(), &enter);
        QDropEvent release(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(area(), &release);
    };
    drop(At(0, 0));
    EXPECT_EQ(box().text(), "zone \r\ntwo \r\n");
    drop(QPoint(5, area()->height() - 3));
    EXPECT_EQ(box().text(), "zone \r\ntwo \r\nz");
}

TEST_F(LogViewTest, AssistiveTechnologyReadsTheText) {
    box().append("port opened: COM3 9600\r\n");
    box().append("01 02 \r\n");
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->role(), QAccessible::EditableText);
    EXPECT_TRUE(log->state().multiLine);
    EXPECT_TRUE(log->state().editable);
    QAccessibleTextInterface* text = log->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 32);
    EXPECT_EQ(text->text(0, 32), "port opened: COM3 9600\r\n01 02 \r\n");
    EXPECT_EQ(text->cursorPosition(), 32);
    text->setSelection(0, 24, 30);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(Selected(), "01 02 ");
    EXPECT_EQ(start, 24);
    EXPECT_EQ(end, 30);
    EXPECT_EQ(log->text(QAccessible::Value), "port opened: COM3 9600\r\n01 02 \r\n");

    // The value is what is in view, however long the log.
    for (int i = 0; i < 1000; ++i) {
        box().append("03 04 \r\n");
    }
    view.ShowChangesNow();
    const std::vector<console_log::Row> rows = box().VisibleRows();
    EXPECT_EQ(log->text(QAccessible::Value).toStdU16String(),
              box().Content().Text({rows.front().line, 0}, {rows.back().line, rows.back().end}));
    EXPECT_LT(log->text(QAccessible::Value).size(), 200);
}

// The characters, words, sentences and lines around an offset, as Qt's own text interface finds
// them in the whole text, but from the text near the offset only: on a short log at every
// offset, and on a log longer than what is read around an offset at every 11th.
TEST_F(LogViewTest, AssistiveTechnologyReadsAroundAnOffset) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    ASSERT_NE(text, nullptr);
    struct Answer {
        QString text;
        int start = 0;
        int end = 0;
        bool operator==(const Answer&) const = default;
    };
    // Side 0 before, 1 at, 2 after; Qt's own answers are the base class's, not overridden.
    const auto ours = [text](int side, int offset, QAccessible::TextBoundaryType boundary) {
        Answer a;
        a.text = side == 0   ? text->textBeforeOffset(offset, boundary, &a.start, &a.end)
                 : side == 1 ? text->textAtOffset(offset, boundary, &a.start, &a.end)
                             : text->textAfterOffset(offset, boundary, &a.start, &a.end);
        return a;
    };
    const auto qts = [text](int side, int offset, QAccessible::TextBoundaryType boundary) {
        Answer a;
        QAccessibleTextInterface& qt = *text;
        a.text =
            side == 0
                ? qt.QAccessibleTextInterface::textBeforeOffset(offset, boundary, &a.start, &a.end)
            : side == 1
                ? qt.QAccessibleTextInterface::textAtOffset(offset, boundary, &a.start, &a.end)
                : qt.QAccessibleTextInterface::textAfterOffset(offset, boundary, &a.start, &a.end);
        return a;
    };
    const auto compare = [&](int stride) {
        const int count = text->characterCount();
        for (const auto boundary :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
            for (int side = 0; side < 3; ++side) {
                for (int offset = -1; offset <= count + 1;
                     offset += offset < 2 || offset > count - 3 ? 1 : stride) {
                    // Qt's own never returns from the word or sentence at the end of the text.
                    if (side == 1 && boundary != QAccessible::CharBoundary &&
                        boundary != QAccessible::LineBoundary &&
                        boundary != QAccessible::ParagraphBoundary &&
                        (offset == -1 || offset == count)) {
                        continue;
                    }
                    const Answer mine = ours(side, offset, boundary);
                    const Answer qt = qts(side, offset, boundary);
                    EXPECT_TRUE(mine == qt)
                        << "side " << side << ", offset " << offset << ", boundary " << boundary
                        << ": " << mine.text.toStdString() << " " << mine.start << ".." << mine.end
                        << ", Qt: " << qt.text.toStdString() << " " << qt.start << ".." << qt.end;
                }
            }
        }
    };
    box().setText("port opened: COM3 9600\r\n01 02 \r\n\r\nOne. Two words, 汉字 三\n"
                  "  \r\nlast line");
    compare(1);

    std::string long_line;
    for (int i = 0; i < 920; ++i) {
        long_line += "A5 ";
    }
    box().setText("");
    for (int i = 0; i < 150; ++i) {
        box().append(i % 50 == 7 ? long_line + "\r\n" : "01 10 00 1F 00 03 F1 CC \r\n");
        if (i % 40 == 3) {
            box().append("port close\r\n\r\n\r\n");
        }
    }
    ASSERT_GT(text->characterCount(), 10000);
    compare(11);
}

// The process's resident memory now, and its peak since the peak was last reset (Linux).
double StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stod(line.substr(field.size() + 1));
        }
    }
    return 0;
}
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Reading a log of millions of characters through the accessibility interface costs what is
// read, not the whole text: the peak of resident memory hardly moves where a read of the whole
// text would need tens of MiB.
TEST_F(LogViewTest, AssistiveTechnologyNeverReadsTheWholeLogUnasked) {
    for (int i = 0; i < 300'000; ++i) {
        box().append("01 02 03 04 05 06 07 08 \r\n");
    }
    view.ShowChangesNow();
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTextInterface* text = log->textInterface();
    const int middle = text->characterCount() / 2;
    const double whole_text_kib = 2.0 * text->characterCount() / 1024;
    ResetPeakMemory();
    const double before = StatusKiB("VmRSS");
    int start = 0;
    int end = 0;
    for (const auto boundary :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
        text->textBeforeOffset(middle, boundary, &start, &end);
        text->textAtOffset(middle, boundary, &start, &end);
        text->textAfterOffset(middle, boundary, &start, &end);
    }
    EXPECT_EQ(text->textAtOffset(middle, QAccessible::LineBoundary, &start, &end),
              "01 02 03 04 05 06 07 08 \r\n");
    log->text(QAccessible::Value);
    const double grown = StatusKiB("VmHWM") - before;
    EXPECT_LT(grown, whole_text_kib / 8) << "KiB, where the whole text takes " << whole_text_kib;
}

// Watches what the view paints.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* area) : area_(area) { area->installEventFilter(this); }
    std::vector<int> painted; // how many rows of pixels each paint covered

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == area_ && event->type() == QEvent::Paint) {
            int rows = 0; // of pixels
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                rows += rect.height();
            }
            painted.push_back(rows);
        }
        return false;
    }

  private:
    QWidget* area_;
};

// A line a poll for a second: a few tens of paints, each of the new rows only; the end stays in
// view and every line is in the text at once.
TEST_F(LogViewTest, AStreamIsPaintedAFewTensOfTimesASecondWhereItChanged) {
    view.resize(451, 400); // 27 rows: four new rows a paint are a small part of it
    for (int i = 0; i < 40; ++i) {
        box().append("AA BB CC \r\n");
    }
    QTest::qWait(200);
    PaintWatch watch(area());
    QTimer poll;
    int lines = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        box().append("01 02 03 04 05 06 07 08 \r\n");
        ++lines;
    });
    poll.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines >= 100; }, kWatchdogMs));
    poll.stop();
    EXPECT_EQ(box().Content().LineCount(), 141u) << "every line is in the text when it comes";
    QTest::qWait(100);

    ASSERT_FALSE(watch.painted.empty());
    EXPECT_LE(watch.painted.size(), 60u) << "paints are paced";
    // The rows that came, the row the caret left and the part row at the bottom, never the
    // rows that only moved up.
    for (const int rows : watch.painted) {
        EXPECT_LT(rows, area()->height() / 2) << "only what changed is painted";
    }
    const auto rows = box().VisibleRows();
    EXPECT_EQ(rows.back().line, box().Content().LineCount() - 1) << "the end is in view";
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The bar as the window shows it is the bar drawn from its values now: the thumb followed
    // the stream, though the bar repaints only when the thumb moves.
    const QImage shown = view.screen()
                             ->grabWindow(view.winId())
                             .toImage()
                             .copy(QRect(bar->mapTo(&view, QPoint(0, 0)), bar->size()))
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A log followed at its end, past the half million lines beyond which Qt places a thumb in
// floating point: the thumb stays at the bottom, so the bar is not repainted for every paint.
TEST(LogScrollBarTest, AtTheEndOfALongLogTheThumbStaysStill) {
    ui::qt::LogScrollBar bar;
    bar.resize(14, 108);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.Set(10'000'000, 7, 10'000'000);
    QApplication::processEvents();
    const QImage first = bar.grab().toImage();
    PaintWatch watch(&bar);
    int differed = 0;
    for (int lines = 10'000'001; lines <= 10'000'100; ++lines) {
        bar.Set(lines, 7, lines);
        QApplication::processEvents();
        differed += bar.grab().toImage() == first ? 0 : 1;
    }
    EXPECT_EQ(differed, 0) << "the thumb moved";
    watch.painted.clear(); // grab() paints too; only the bar's own paints count below
    for (int lines = 10'000'101; lines <= 10'000'200; ++lines) {
        bar.Set(lines, 7, lines);
        QApplication::processEvents();
    }
    EXPECT_EQ(watch.painted.size(), 0u);
}

class SmallLogViewTest : public LogViewTest {
  protected:
    SmallLogViewTest() : LogViewTest(4 * console_log::LogText::kBlockBytes) {}
};

// At the budget the oldest lines make room; select-all and copy still give every line kept.
TEST_F(SmallLogViewTest, AFullLogKeepsTheNewestAndCopiesWhole) {
    std::string last;
    for (int i = 0; i < 5000; ++i) {
        last = std::to_string(i) + " 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF \r\n";
        box().append(last);
    }
    view.ShowChangesNow();
    EXPECT_LE(box().Content().MemoryUsed(), 4 * console_log::LogText::kBlockBytes);
    const std::string kept = box().text();
    EXPECT_TRUE(kept.ends_with(last));
    EXPECT_TRUE(kept.starts_with(std::to_string(5000 - box().Content().LineCount() + 1) + " 00 "))
        << "whole lines only";
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kept);
}

} // namespace
