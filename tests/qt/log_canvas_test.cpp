// The canvas kept up to date piece by piece (rows moved, only damaged rows drawn, cells for hex
// rows) must hold exactly the pixels of the same box drawn from scratch, whatever the edits.

#include "ui/qt/log_canvas.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using console_log::LogBox;

// A view without a window: every change shown goes into the canvas, as LogView does it.
class CanvasHost : public console_log::ViewHost {
  public:
    // Shaping and kerning are turned off before the metrics are taken, so a character's advance
    // does not depend on its neighbours; the hex tests below add advances one character at a time
    // to get a row's width.
    CanvasHost() : font_(QApplication::font()), palette_(QApplication::palette()) {
        font_.setStyleStrategy(QFont::PreferNoShaping);
        font_.setKerning(false);
        // The box reports its changes to this host, and Repaint puts them into `canvas`. The box
        // must exist before SetLook, which reads its metrics, and before Resize, which calls into
        // it.
        box = std::make_unique<LogBox>(*this, ui::qt::LogCanvas::MetricsOf(font_));
        box->SetMargin(4);
        canvas.SetLook(font_, palette_, box->metrics());
        Resize(QSize(451, 110));
    }

    // `size_` is set before the box is told, so any repaint the box asks for during its resize is
    // applied at the new size.
    void Resize(QSize size) {
        size_ = size;
        box->Resize(size.width(), size.height());
    }

    // The box drawn from nothing.
    QImage Fresh() const {
        // A second canvas with the same look, given damage that covers everything, draws every row
        // from the box's current state with the same arguments Repaint uses. It is the reference
        // the piece-by-piece canvas is compared against.
        ui::qt::LogCanvas fresh;
        fresh.SetLook(font_, palette_, box->metrics());
        console_log::Damage everything;
        everything.everything = true;
        fresh.Apply(*box, everything, size_, 1);
        return fresh.image();
    }

    // Returning true and scheduling nothing leaves each ShowChanges to the tests, which call it
    // themselves.
    bool ScheduleShowChanges(std::chrono::milliseconds) override { return true; }
    void StartDragSteps(std::chrono::milliseconds) override {}
    void StopDragSteps() override {}
    void Repaint(const console_log::Damage& damage) override {
        canvas.Apply(*box, damage, size_, 1);
    }
    void SetClipboard(std::shared_ptr<const console_log::LogText>) override {}
    // Paste in the scenarios inserts this fixed text.
    std::u16string ClipboardText() override { return u"pasted"; }

    ui::qt::LogCanvas canvas;
    std::unique_ptr<LogBox> box;

  private:
    QFont font_;
    QPalette palette_;
    QSize size_;
};

// Each line holds 8 to 12 bytes (8 + i % 5), and each byte is kept in 0..255 by the mask. For
// example, i = 0 begins "00 0B " and holds 8 bytes. i = 1 begins with 37 = 0x25, so "25 ", and
// holds 9 bytes.
std::string HexLine(int i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line;
    for (int j = 0; j < 8 + i % 5; ++j) {
        const int byte = (i * 37 + j * 11) & 0xFF;
        line += {kDigits[byte >> 4], kDigits[byte & 15], ' '};
    }
    return line + "\r\n";
}

void Stream(LogBox& box, int lines, int per_showing) {
    for (int i = 0; i < lines; ++i) {
        box.append(HexLine(i));
        if (i % per_showing == per_showing - 1) {
            box.ShowChanges();
        }
    }
    box.ShowChanges();
}

struct Scenario {
    const char* name;
    std::function<void(CanvasHost&)> run;
};

const Scenario kScenarios[] = {
    {"a stream scrolls the rows up", [](CanvasHost& h) { Stream(*h.box, 60, 3); }},
    {"one line at a time", [](CanvasHost& h) { Stream(*h.box, 12, 1); }},
    {"a selection across received rows, then moved",
     [](CanvasHost& h) {
         // Ten lines of at least 26 characters each give more than 100 characters, so `end - 100`
         // cannot wrap below zero. The second selection overlaps the first, so some rows gain
         // selection and some lose it.
         Stream(*h.box, 10, 10);
         const std::size_t end = h.box->Content().Length();
         h.box->Select(end - 100, end - 20);
         h.box->ShowChanges();
         h.box->Select(end - 60, end - 5);
         h.box->ShowChanges();
     }},
    {"typing and deleting inside a received line",
     [](CanvasHost& h) {
         Stream(*h.box, 8, 8);
         h.box->Select(30, 30);
         h.box->Type(u"typed");
         h.box->ShowChanges();
         h.box->PressKey(console_log::Key::Backspace, {});
         h.box->PressKey(console_log::Key::Enter, {});
         h.box->ShowChanges();
         h.box->Paste();
         h.box->ShowChanges();
     }},
    {"long lines wrap; scrolled back while more arrive",
     [](CanvasHost& h) {
         // The lines run from 90 to 290 characters, each with a distinct letter and tag, and
         // arrive before the view is scrolled back.
         for (int i = 0; i < 6; ++i) {
             h.box->append(
                 std::string(static_cast<std::size_t>(90 + i * 40), static_cast<char>('A' + i)) +
                 " w" + std::to_string(i) + "\r\n");
         }
         h.box->ShowChanges();
         h.box->ScrollToLine(1);
         h.box->ShowChanges();
         Stream(*h.box, 5, 2);
         h.box->ScrollToLine(3);
         h.box->ShowChanges();
     }},
    {"text that is not hex: tabs, Chinese, Latin-1, a composition",
     [](CanvasHost& h) {
         h.box->append("\xe4\xbf\xa1\xe6\x81\xaf\xef\xbc\x9a\tport\r\n"); // 信息：
         h.box->append("\xc3\x84 \xc3\xa9t\xc3\xa9\r\n");
         Stream(*h.box, 3, 1);
         h.box->SetComposition(u"\u62fc\u97f3");
         h.box->ShowChanges();
         h.box->Commit(u"\u62fc");
         h.box->ShowChanges();
     }},
    {"the caret drawn and hidden",
     [](CanvasHost& h) {
         Stream(*h.box, 4, 4);
         h.box->ShowCaret(true);
         h.box->ShowChanges();
         h.box->PressKey(console_log::Key::Up, {});
         h.box->ShowChanges();
     }},
    {"resized narrower and back",
     [](CanvasHost& h) {
         Stream(*h.box, 20, 4);
         h.Resize(QSize(200, 90));
         h.box->ShowChanges();
         Stream(*h.box, 3, 1);
         h.Resize(QSize(451, 110));
         h.box->ShowChanges();
     }},
    {"lines below the caret deleted: the rows they leave",
     [](CanvasHost& h) {
         Stream(*h.box, 5, 5);
         const std::size_t end = h.box->Content().Length();
         const std::size_t second_line = h.box->Content().Offset({1, 3});
         h.box->Select(end, second_line); // the caret on the second line, the rest selected
         h.box->ShowChanges();
         h.box->DeleteSelection();
         h.box->ShowChanges();
     }},
    {"cleared, then new lines",
     [](CanvasHost& h) {
         Stream(*h.box, 20, 4);
         h.box->setText("");
         h.box->ShowChanges();
         Stream(*h.box, 2, 1);
     }},
};

TEST(LogCanvasTest, UpdatesHoldTheSamePixelsAsAFreshDrawing) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        // Each scenario gets its own host. The first ShowChanges draws the empty box, so the
        // scenario starts from a drawn canvas.
        CanvasHost host;
        host.box->ShowChanges();
        scenario.run(host);
        const QImage fresh = host.Fresh();
        const QImage& kept = host.canvas.image();
        // Sizes must match before the comparison, because the memcmp below reads `fresh.width() *
        // 4` bytes from each scan line of both images.
        ASSERT_EQ(kept.size(), fresh.size());
        // Only the first differing scan line is recorded, which stops the loop and names where the
        // kept canvas went wrong.
        int first_wrong_line = -1;
        for (int y = 0; y < fresh.height() && first_wrong_line < 0; ++y) {
            if (std::memcmp(kept.constScanLine(y), fresh.constScanLine(y),
                            static_cast<std::size_t>(fresh.width()) * 4) != 0) {
                first_wrong_line = y;
            }
        }
        EXPECT_EQ(first_wrong_line, -1) << "first line of pixels that differs";
    }
}

} // namespace

// The most any colour channel of one pixel differs between two images of the same size.
int LargestDifference(const QImage& a, const QImage& b) {
    // Alpha is ignored. `b` must be at least as large as `a`, because the loops run over `a`'s
    // size only.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// Received rows are put together from ready-made cells; they must look as the same characters
// drawn as glyphs do, plain and selected.
TEST(LogCanvasTest, HexRowsFromCellsLookAsDrawnFromGlyphs) {
    CanvasHost host;
    const std::string hex = "0A FF 12 3C 9B E4 57 D0 ";
    host.box->append(hex + "\r\n");  // the bytes it spells, drawn from cells
    host.box->append(hex + "x\r\n"); // text, drawn as glyphs
    host.box->append(hex + "\r\n");
    host.box->append(hex + "x\r\n");
    // The length of a cells row, 24 characters plus CR LF.
    const std::size_t line = hex.size() + 2;
    // The last two rows selected whole.
    host.box->Select(2 * line, 4 * line + 1);
    host.box->ShowChanges();
    const QImage& image = host.canvas.image();
    // The rectangles below start at x = 4, the margin set in the host, and span the summed
    // advances of the 24 hex characters, less one pixel column.
    const int height = static_cast<int>(host.box->metrics().LineHeight());
    const auto rows = host.box->VisibleRows();
    // Four appended lines, plus the empty line after the last CR LF.
    ASSERT_EQ(rows.size(), 5U);
    int width = 0;
    for (const char c : hex) {
        width += static_cast<int>(host.box->metrics().Advance(static_cast<char32_t>(c)));
    }
    for (std::size_t pair = 0; pair < 2; ++pair) {
        SCOPED_TRACE(pair == 0 ? "plain" : "selected");
        // Rows 0 and 2 come from cells, and rows 1 and 3 are the glyph rows right below them. The
        // same rectangle is moved down to the glyph row, so pair 0 compares plain rows and pair 1
        // compares selected ones.
        const QRect cells(4, static_cast<int>(rows[2 * pair].y), width - 1, height);
        const QRect glyphs =
            cells.translated(0, static_cast<int>(rows[2 * pair + 1].y) - cells.y());
        // A glyph's edge may blend into its neighbour's cell by a shade.
        EXPECT_LE(LargestDifference(image.copy(cells), image.copy(glyphs)), 8);
    }
}

// A selection whose edges fall inside bytes ("0A F|F 1|2"): the row from cells, partly selected,
// looks as the same characters drawn as glyphs with the same selection.
TEST(LogCanvasTest, HexRowSelectedFromInsideAByteLooksAsGlyphs) {
    const std::string hex = "0A FF 12 3C 9B E4 57 D0 ";
    CanvasHost probe;
    const int height = static_cast<int>(probe.box->metrics().LineHeight());
    int width = 0;
    for (const char c : hex) {
        width += static_cast<int>(probe.box->metrics().Advance(static_cast<char32_t>(c)));
    }
    // Offsets within "0A FF 12 3C …". For example, {4, 10} runs from inside "FF" to inside "3C",
    // {3, 7} starts at a byte's first digit, and {0, 1} selects only the first '0'.
    for (const auto& [from, to] : {std::pair{4, 10}, {3, 7}, {5, 12}, {0, 1}}) {
        SCOPED_TRACE("selected " + std::to_string(from) + " to " + std::to_string(to));
        std::array<QImage, 2> drawn;
        // The same selection is drawn twice, each time in a fresh host: without the trailing "x"
        // the line is a cells row, and with it the line is drawn as glyphs.
        for (int glyphs = 0; glyphs < 2; ++glyphs) {
            CanvasHost host;
            host.box->append(hex + (glyphs == 1 ? "x" : "") + "\r\n");
            host.box->Select(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
            host.box->ShowChanges();
            const auto rows = host.box->VisibleRows();
            // Only the first row is cropped, at the same rectangle in both drawings, so the extra
            // "x" at the end of the line lies outside the comparison.
            drawn[glyphs] =
                host.canvas.image().copy(QRect(4, static_cast<int>(rows[0].y), width - 1, height));
        }
        EXPECT_LE(LargestDifference(drawn[0], drawn[1]), 8);
    }
}
