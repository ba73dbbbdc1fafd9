#pragma once
// The items of a text that assistive technology asks for around an offset, with the meanings Qt
// gives them: a character, a word, a sentence, a line (its end included). Worked out on whatever
// stretch of text the caller hands over, so that the log hands over only what lies around the
// offset, never the whole of it.

#include <QAccessible>
#include <QString>

namespace ui::qt {

struct TextItem {
    QString text;
    int start = -1; // in the text handed over; -1 when there is no such item
    int end = -1;
};

enum class Side { Before, At, After };

// The item of `boundary` before, at or after `offset` of `text`.
TextItem ItemAround(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                    Side side);

} // namespace ui::qt
