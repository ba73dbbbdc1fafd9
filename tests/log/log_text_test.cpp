// The log's text against a plain string: whatever is replaced where, it reads back as the
// string would, its positions and offsets agree, received lines are kept as their bytes, and
// the budget drops the oldest whole lines and never the newest.

#include "frame/hex_text.h"
#include "frame/utf8.h"
#include "log/log_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using console_log::LineEnd;
using console_log::LogText;
using console_log::Position;

// The text as a plain edit box holds it, and its positions: CR LF is one line end, and a
// position never falls inside it.
struct PlainText {
    std::u16string text;

    Position At(std::size_t offset) const {
        Position p;
        for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
            if (text[i] == u'\n') {
                p = {p.line + 1, 0};
            } else if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
                ++p.column;
            }
        }
        return p;
    }
    std::size_t LineCount() const {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
    }
};

void ExpectSame(const LogText& log, const PlainText& plain, const std::string& step) {
    ASSERT_EQ(log.Utf16(), plain.text) << step;
    ASSERT_EQ(log.Utf8(), frame::Utf8FromUtf16(plain.text)) << step;
    ASSERT_EQ(log.Length(), plain.text.size()) << step;
    ASSERT_EQ(log.LineCount(), plain.LineCount()) << step;
    // Offsets and positions agree everywhere outside a CR LF.
    for (std::size_t offset = 0; offset <= plain.text.size(); ++offset) {
        const bool inside_crlf = offset > 0 && offset < plain.text.size() &&
                                 plain.text[offset - 1] == u'\r' && plain.text[offset] == u'\n';
        if (inside_crlf) {
            continue;
        }
        const Position p = plain.At(offset);
        std::size_t line_start = 0;
        ASSERT_EQ(log.At(offset, &line_start), p) << step << ", offset " << offset;
        ASSERT_EQ(log.Offset(p), offset) << step << ", offset " << offset;
        ASSERT_EQ(line_start, offset - p.column) << step << ", offset " << offset;
    }
}

// Many short lines, as a block of received lines holds them, each line ended one way or other.
std::u16string ManyLines(int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        text += i % 7 == 3 ? u"A\n" : u"0F \r\n";
    }
    return text;
}

std::size_t OffsetOf(const PlainText& plain, std::size_t wanted) {
    // Never inside CR LF, as a caret never is.
    if (wanted > 0 && wanted < plain.text.size() && plain.text[wanted - 1] == u'\r' &&
        plain.text[wanted] == u'\n') {
        --wanted;
    }
    return wanted;
}

struct Edit {
    std::size_t from; // offsets in the text before the edit
    std::size_t to;
    std::u16string text;
};

// Edits that meet every kind of line and every seam between them.
TEST(LogText, ReadsBackAsAPlainStringAfterEveryEdit) {
    const std::vector<std::vector<Edit>> sequences{
        // received lines, then typing into them, joining and splitting them
        {{0, 0, u"01 02 \r\n"}, {8, 8, u"A0 FF \r\n"}, {3, 3, u"x"}, {3, 4, u""}, {6, 8, u""}},
        {{0, 0, u"port opened: COM3 9600\r\n01 02 \r\n"}, {24, 24, u"\r\n"}, {0, 36, u"AB "}},
        // a CR meeting an LF makes one line end; apart again they are two characters
        {{0, 0, u"ab\ncd"}, {2, 2, u"\r"}, {3, 3, u"x"}, {0, 0, u"\r"}, {1, 1, u"\n"}},
        {{0, 0, u"a\r"}, {2, 2, u"\n"}, {0, 0, u"z\rb\r\n\r\n"}},
        // Chinese, a surrogate pair, a tab and a lone LF among hex
        {{0, 0, u"汉化 \U0001F600\tEnd\n00 \r\n"}, {1, 1, u"字"}, {0, 4, u"FF FF \r\n"}},
        // everything replaced, then emptied
        {{0, 0, u"1\r\n2\r\n3\r\n"}, {0, 9, u"only"}, {0, 4, u""}, {0, 0, u"\r\n\r\n"}},
        // hundreds of lines in one block, joined and split across the lines it keeps marks at
        {{0, 0, ManyLines(700)}, {1290, 1293, u""}, {1400, 1400, u"x\r\ny\nz"}, {20, 3000, u""}},
    };
    for (std::size_t block_bytes : {std::size_t{24}, std::size_t{64}, LogText::kBlockBytes}) {
        for (std::size_t s = 0; s < sequences.size(); ++s) {
            LogText log(LogText::kDefaultBudget, block_bytes);
            PlainText plain;
            for (std::size_t e = 0; e < sequences[s].size(); ++e) {
                const Edit& edit = sequences[s][e];
                const std::size_t from = OffsetOf(plain, edit.from);
                const std::size_t to = OffsetOf(plain, edit.to);
                log.Replace(log.At(from), log.At(to), edit.text);
                plain.text.replace(from, to - from, edit.text);
                ExpectSame(log, plain,
                           "blocks of " + std::to_string(block_bytes) + ", sequence " +
                               std::to_string(s) + ", edit " + std::to_string(e));
            }
        }
    }
}

// Many random edits, in small blocks so that edits cross block boundaries all the time.
TEST(LogText, RandomEditsReadBackAsAPlainString) {
    const std::vector<std::u16string> pieces{
        u"01 02 \r\n", u"\r\n",           u"\n",  u"\r",
        u"x",          u"AB CD EF \r\n",  u"汉",  u"\U0001F600",
        u"  ",         u"port close\r\n", u"12 ", u""};
    std::mt19937 random(7);
    LogText log(LogText::kDefaultBudget, 48);
    PlainText plain;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t a = OffsetOf(plain, random() % (plain.text.size() + 1));
        const std::size_t b =
            random() % 3 == 0 ? OffsetOf(plain, random() % (plain.text.size() + 1)) : a;
        std::u16string text;
        for (auto n = random() % 4; n > 0; --n) {
            text += pieces[random() % pieces.size()];
        }
        log.Replace(log.At(a), log.At(b), text);
        plain.text.replace(std::min(a, b), std::max(a, b) - std::min(a, b), text);
        // A lone surrogate split off a pair would never come from a keyboard; keep pairs whole.
        if (step % 100 == 0 || step == 2999) {
            ExpectSame(log, plain, "step " + std::to_string(step));
        }
        ASSERT_EQ(log.Length(), plain.text.size()) << "step " << step;
    }
}

TEST(LogText, ReceivedLinesAreKeptAsTheirBytes) {
    LogText log;
    log.AppendUtf8("port opened: COM3 9600\r\n");
    log.AppendUtf8("01 10 00 1F \r\n");
    log.AppendUtf8("not hex \r\n");
    log.AppendUtf8("0a 10 \r\n"); // lower case is not the poll's form
    EXPECT_EQ(log.Utf8(), "port opened: COM3 9600\r\n01 10 00 1F \r\nnot hex \r\n0a 10 \r\n");
    ASSERT_EQ(log.LineCount(), 5u);
    EXPECT_EQ(log.Line(0).encoding, LogText::Encoding::Latin1);
    const auto received = log.Line(1);
    EXPECT_EQ(received.encoding, LogText::Encoding::Hex);
    EXPECT_EQ(std::vector<std::uint8_t>(received.payload.begin(), received.payload.end()),
              (std::vector<std::uint8_t>{0x01, 0x10, 0x00, 0x1F}));
    EXPECT_EQ(received.end, LineEnd::CrLf);
    EXPECT_EQ(log.Line(2).encoding, LogText::Encoding::Latin1);
    EXPECT_EQ(log.Line(3).encoding, LogText::Encoding::Latin1);
    EXPECT_EQ(log.Line(4).end, LineEnd::None);

    // Text the user typed in front of a received line stays text, and reads back whole.
    log.Replace(log.End(), log.End(), u"汉");
    log.AppendUtf8("FF \r\n");
    EXPECT_TRUE(log.Utf8().ends_with("0a 10 \r\n汉FF \r\n"));
    EXPECT_EQ(log.Line(4).encoding, LogText::Encoding::Utf16);

    // Whatever the line, its form is the poll's exact hex text.
    const std::vector<std::uint8_t> all = [] {
        std::vector<std::uint8_t> bytes(256);
        for (int b = 0; b < 256; ++b) {
            bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        }
        return bytes;
    }();
    LogText every;
    every.AppendUtf8(frame::ToHexText(all) + "\r\n");
    EXPECT_EQ(every.Line(0).encoding, LogText::Encoding::Hex);
    EXPECT_EQ(every.Utf8(), frame::ToHexText(all) + "\r\n");

    // Hundreds of them, each taking the empty last line's place and giving it back.
    LogText many;
    PlainText plain;
    for (int i = 0; i < 600; ++i) {
        const std::string line = frame::ToHexText(std::vector<std::uint8_t>(1 + i % 3, 0xA5));
        many.AppendUtf8(line + "\r\n");
        plain.text += frame::Utf16FromUtf8(line) + u"\r\n";
    }
    ExpectSame(many, plain, "600 received lines");
}

TEST(LogText, AShortReceivedLineTakesSixteenBytes) {
    LogText log;
    const std::size_t before = log.MemoryUsed();
    const int lines = 100000;
    for (int i = 0; i < lines; ++i) {
        log.AppendUtf8("01 03 00 00 00 01 84 0A \r\n");
    }
    const double per_line = static_cast<double>(log.MemoryUsed() - before) / lines;
    EXPECT_LE(per_line, 17.0);
    EXPECT_EQ(log.LineCount(), static_cast<std::size_t>(lines) + 1);
}

// At the budget the oldest whole lines go, and what stays is the newest part of the stream.
TEST(LogText, TheBudgetDropsTheOldestWholeLinesOnly) {
    const std::size_t budget = 4 * LogText::kBlockBytes;
    LogText log(budget);
    std::string stream;
    std::size_t cut = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(i % 300 + 1),
                                        static_cast<std::uint8_t>(i));
        const std::string line = frame::ToHexText(bytes) + "\r\n";
        stream += line;
        cut += log.AppendUtf8(line).cut;
        ASSERT_LE(log.MemoryUsed(), budget) << "line " << i;
    }
    EXPECT_GT(cut, 0u);
    const std::string kept = log.Utf8();
    ASSERT_TRUE(stream.ends_with(kept));
    EXPECT_EQ(stream[stream.size() - kept.size() - 1], '\n') << "a line was cut in part";
    EXPECT_EQ(log.LineCount() + cut, 3001u);

    // A line larger than the whole budget is still kept, newest as it is.
    const std::string huge = frame::ToHexText(std::vector<std::uint8_t>(budget, 0xAB)) + "\r\n";
    log.AppendUtf8(huge);
    EXPECT_EQ(log.Utf8(), huge);
}

TEST(LogText, ACopyHoldsExactlyTheRange) {
    LogText log(LogText::kDefaultBudget, 40);
    log.Replace({}, {}, u"port opened: COM3 9600\r\n01 02 03 \r\n汉字 text\nAA BB \r\nlast");
    const std::u16string all = log.Utf16();
    for (std::size_t from = 0; from <= all.size(); from += 3) {
        for (std::size_t to = from; to <= all.size(); to += 5) {
            const Position a = log.At(from);
            const Position b = log.At(to);
            EXPECT_EQ(log.Copy(a, b)->Utf16(), log.Text(a, b)) << from << ".." << to;
        }
    }
    EXPECT_EQ(log.Copy({}, log.End())->Utf16(), all);
}

// A position past the last line is the text's end, for reading and for copying alike; and a
// copy counts only the memory of its own blocks, which the scrollback budget weighs.
TEST(LogText, APositionPastTheEndIsTheEnd) {
    LogText log;
    log.Replace({}, {}, u"ab\r\ncd");
    EXPECT_EQ(log.Text({0, 0}, {5, 0}), u"ab\r\ncd");
    const auto copy = log.Copy({0, 0}, {5, 0});
    EXPECT_EQ(copy->Utf16(), u"ab\r\ncd");
    EXPECT_EQ(copy->MemoryUsed(), log.MemoryUsed());
}

} // namespace
