/*
 * Finds the text item before, at or after an offset for accessibility queries, as a TextItem of
 * text, start and end. ItemAround checks the offset against the side asked for. It answers
 * whole-text, line and paragraph queries itself, the last two through Line. For characters, words
 * and sentences it walks a QTextBoundaryFinder and counts only the boundaries that start or end an
 * item, passing over the rest.
 */
#include "ui/qt/accessible_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ui::qt {

namespace {

bool StartsOrEndsAnItem(const QTextBoundaryFinder& finder) {
    return (finder.boundaryReasons() &
            (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) != 0;
}

// An item found after the offset; none when the finder ran out or the item is empty.
TextItem After(const QString& text, int start, int end) {
    // A negative edge, or start equal to end, means next_item_edge found no further item.
    if (start < 0 || end < 0 || start == end) {
        return {};
    }
    return {text.mid(start, end - start), start, end};
}

// A line with its end, LF included: the one before, at or after the offset.
TextItem Line(const QString& text, int offset, Side side) {
    const auto size = static_cast<int>(text.size());
    if (side == Side::After) {
        // In "ab\ncd" at offset 0, the next LF is at 2, so the line after starts at 3. Finding no
        // later LF, it ends at the text's end: "cd", 3 to 5. Without an LF there is no next line.
        offset = static_cast<int>(text.indexOf(QChar::LineFeed, std::min(offset, size - 1)));
        if (offset < 0) {
            return {};
        }
        ++offset;
    } else if (side == Side::Before) {
        // Moves to the LF that ends the previous line. In "ab\ncd" at offset 4 that LF is at 2,
        // giving "ab\n", 0 to 3.
        offset = static_cast<int>(text.lastIndexOf(QChar::LineFeed, std::max(offset - 1, 0)));
        if (offset < 0) {
            return {};
        }
    }
    const int start =
        offset > 0 ? static_cast<int>(text.lastIndexOf(QChar::LineFeed, offset - 1)) + 1 : 0;
    int end = static_cast<int>(text.indexOf(QChar::LineFeed, std::min(offset, size - 1))) + 1;
    // A last line without an LF runs to the end of the text.
    if (end <= 0 || end > size) {
        end = size;
    }
    return {text.mid(start, end - start), start, end};
}

} // namespace

TextItem ItemAround(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                    Side side) {
    const auto size = static_cast<int>(text.size());
    // After needs a character at the offset and Before one ahead of it. At may also sit one past
    // the last character.
    const bool outside = side == Side::Before  ? offset <= 0 || offset > size
                         : side == Side::After ? offset < 0 || offset >= size
                                               : offset < 0 || offset > size;
    if (text.isEmpty() || outside) {
        return {};
    }
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundary) {
    case QAccessible::CharBoundary:
        // At the very end there is no character to report.
        if (side == Side::At && offset == size) {
            return {};
        }
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        return Line(text, offset, side);
    case QAccessible::NoBoundary:
        return side == Side::At ? TextItem{text, 0, size} : TextItem{};
    }

    QTextBoundaryFinder finder(type, text);
    finder.setPosition(offset);
    // For After, the item runs from the first item edge past the offset to the next one.
    if (side == Side::After) {
        const auto next_item_edge = [&] {
            while (true) {
                const qsizetype at = finder.toNextBoundary();
                if (StartsOrEndsAnItem(finder) || at < 0 || at >= size) {
                    return static_cast<int>(finder.position());
                }
            }
        };
        const int start = next_item_edge();
        const int end = next_item_edge();
        return After(text, start, end);
    }
    // Backs up to the nearest item edge at or before the offset, stopping at position 0.
    do {
        if (StartsOrEndsAnItem(finder)) {
            break;
        }
    } while (finder.toPreviousBoundary() > 0);
    // For Before, that edge ends the item and the previous edge starts it.
    if (side == Side::Before) {
        const auto end = static_cast<int>(finder.position());
        while (finder.toPreviousBoundary() > 0) {
            if (StartsOrEndsAnItem(finder)) {
                break;
            }
        }
        // -1 when the finder ran out at the start, as Qt's own answers.
        const auto start = static_cast<int>(finder.position());
        return {text.mid(start, end - start), start, end};
    }
    const auto start = static_cast<int>(finder.position());
    // At ends at the next item edge, or at the text's end when none follows.
    int end = size; // where the finder runs out
    for (qsizetype at = finder.toNextBoundary(); at >= 0 && at < size;
         at = finder.toNextBoundary()) {
        if (StartsOrEndsAnItem(finder)) {
            end = static_cast<int>(at);
            break;
        }
    }
    return {text.mid(start, end - start), start, end};
}

} // namespace ui::qt
