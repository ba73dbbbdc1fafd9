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
