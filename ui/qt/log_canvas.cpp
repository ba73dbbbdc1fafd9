/*
 * Draws the log box's visible rows into a QImage that is kept between updates, redrawing only the
 * bands and scrolled stretches a Damage names. Apply decides what to redraw, and DrawBand clears a
 * band and draws each row crossing it. A row is drawn either by copying prerendered character
 * cells (at pixel ratio 1, when every character has one) or by painting glyph runs. ink_ holds,
 * for each line of pixels, how far right anything was drawn, so clearing and moving touch only
 * that much. SetLook builds the cells, glyph table and metrics the drawing uses, and drops the
 * image so that it is drawn again in full.
 */
#include "ui/qt/log_canvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui::qt {

namespace {

// Copies `cell` to `x` on the `lines` lines from `top` of an image's pixels, clipped at its
// `width`; false when x lies at or past the width.
bool CopyCell(uchar* bits, qsizetype stride, int width, const QImage& cell, int x, int top,
              int lines) {
    // The copy is clipped at the image's right edge. Example: a 9-pixel cell at x 795 in an
    // 800-pixel image copies 5 pixels per line.
    const int copy = std::min(cell.width(), width - x);
    if (copy <= 0) {
        return false;
    }
    // QImage's accessors are calls into the library: read once, not for every line.
    const uchar* from = cell.constBits();
    const qsizetype cell_stride = cell.bytesPerLine();
    // Format_RGB32 has 4 bytes per pixel.
    const auto bytes = 4 * static_cast<std::size_t>(copy);
    uchar* to = bits + static_cast<std::ptrdiff_t>(top) * stride + std::ptrdiff_t{4} * x;
    for (int y = 0; y < lines; ++y, from += cell_stride, to += stride) {
        std::memcpy(to, from, bytes);
    }
    return true;
}

// The UTF-16 units are taken as QChars directly; both are 16-bit, so no conversion happens.
QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

} // namespace

console_log::Metrics LogCanvas::MetricsOf(const QFont& font) {
    const QFontMetricsF metrics(font);
    return console_log::Metrics(
        [metrics](char32_t c) {
            const char32_t text[] = {c};
            // Advances are rounded to whole pixels and the line height is rounded up, so cells
            // have integer sizes and columns land on whole pixels.
            return std::round(metrics.horizontalAdvance(QString::fromUcs4(text, 1)));
        },
        std::ceil(metrics.lineSpacing()));
}

void LogCanvas::SetLook(const QFont& font, const QPalette& palette,
                        const console_log::Metrics& metrics) {
    font_ = font;
    palette_ = palette;
    metrics_ = metrics;
    ascent_ = QFontMetricsF(font).ascent();
    raw_ = QRawFont::fromFont(font);
    // ascii_ holds the raw font's glyph index for each code below its size, or 0 when the font has
    // none, so DrawRun needs no lookup for these characters.
    for (std::size_t c = 0; c < ascii_.size(); ++c) {
        const QList<quint32> glyph =
            raw_.glyphIndexesForString(QString(QChar(static_cast<char16_t>(c))));
        ascii_[c] = glyph.isEmpty() ? 0 : glyph.front();
    }
    // At least one pixel, so no cell image is empty.
    const int height = std::max(1, static_cast<int>(metrics.LineHeight()));
    // Clearing the table first keeps cells of a previous look from lingering.
    cell_of_.fill(0);
    for (std::size_t i = 0; i < kCellCharacters.size(); ++i) {
        const char16_t c = kCellCharacters[i];
        const int width = std::max(1, static_cast<int>(metrics.Advance(c)));
        // Each cell is drawn twice: text colour on the base, and highlighted text on the
        // highlight, so a selection can be copied too.
        const auto draw = [&](const QBrush& background, const QColor& text) {
            QImage cell(width, height, QImage::Format_RGB32);
            cell.fill(background.color());
            QPainter painter(&cell);
            painter.setFont(font);
            painter.setPen(text);
            painter.drawText(QPointF(0, ascent_), QString(QChar(c)));
            return cell;
        };
        cells_[i] = {draw(palette.base(), palette.text().color()),
                     draw(palette.highlight(), palette.highlightedText().color())};
        // Stored as index + 1, so 0 can mean "no cell".
        cell_of_[c] = static_cast<int>(i) + 1;
    }
    ComposeByteCells(height);
    image_ = QImage(); // drawn again in full
}

void LogCanvas::SetImageSource(ImageSource source) {
    image_source_ = std::move(source);
    new_image_ = true;
}

// A cell for each byte's "XX ", its three cells side by side, where every character advances:
// a received row then takes a third as many copies.
void LogCanvas::ComposeByteCells(int height) {
    // If any cell character advances less than one pixel, the table stays empty and DrawFromCells
    // copies single cells only.
    byte_cells_.clear();
    const auto advance = [this](std::size_t cell) {
        return static_cast<int>(metrics_.Advance(kCellCharacters[cell]));
    };
    for (std::size_t i = 0; i < kCellCharacters.size(); ++i) {
        if (advance(i) < 1) {
            return;
        }
    }
    const std::size_t space = kCellCharacters.size() - 1;
    byte_cells_.resize(256);
    for (std::size_t byte = 0; byte < byte_cells_.size(); ++byte) {
        // The last cell is the space. Example: byte 0xA7 joins the cells for 10, 7 and the space,
        // each placed at the previous one's advance.
        const std::array<std::size_t, 3> parts = {byte >> 4, byte & 0xF, space};
        const int width = advance(parts[0]) + advance(parts[1]) + advance(parts[2]);
        const auto compose = [&](QImage Cell::*look) {
            QImage cell(width, height, QImage::Format_RGB32);
            int x = 0;
            for (const std::size_t part : parts) {
                CopyCell(cell.bits(), cell.bytesPerLine(), width, cells_[part].*look, x, 0, height);
                x += advance(part);
            }
            return cell;
        };
        byte_cells_[byte] = {compose(&Cell::plain), compose(&Cell::selected)};
    }
}

LogCanvas::Change LogCanvas::Apply(const console_log::LogBox& box,
                                   const console_log::Damage& damage, QSize size,
                                   qreal pixel_ratio) {
    margin_ = box.Margin();
    bool everything = damage.everything;
    const QSize pixels = size * pixel_ratio;
    // A new image is needed when the size or ratio changes or when a new source has been set.
    if (image_.size() != pixels || image_.devicePixelRatio() != pixel_ratio || new_image_) {
        new_image_ = false;
        // The source is used only at ratio 1; if it yields a null image, the canvas makes its own
        // RGB32 image.
        image_ = image_source_ && pixel_ratio == 1 ? image_source_(pixels) : QImage();
        if (image_.isNull()) {
            image_ = QImage(pixels, QImage::Format_RGB32);
        }
        image_.setDevicePixelRatio(pixel_ratio);
        everything = true;
    }
    const std::vector<console_log::Row> rows = box.VisibleRows();
    const int height = size.height();
    Change change;
    if (everything) {
        // A new image holds anything: ink everywhere until the band clears it.
        ink_.assign(static_cast<std::size_t>(height), size.width());
        DrawBand(rows, 0, height);
        change.drawn = QRect(0, 0, size.width(), height);
        change.reach = size.width();
        return change;
    }
    // The lines of pixels this update may touch, and how far their ink reached before it.
    int low = height;
    int high = 0;
    const auto touches = [&](int from, int to) {
        low = std::min(low, from);
        high = std::max(high, to);
    };
    // low and high span the scrolled stretch and every band, clipped to the image. The reach
    // reported is the furthest ink over them both before and after drawing.
    if (damage.scroll_rows != 0) {
        touches(std::clamp(static_cast<int>(damage.scroll_top), 0, height),
                std::clamp(static_cast<int>(damage.scroll_bottom), 0, height));
    }
    for (const auto& [top, bottom] : damage.bands) {
        touches(std::max(0, static_cast<int>(std::floor(top))),
                std::min(height, static_cast<int>(std::ceil(bottom))));
    }
    const auto furthest_ink = [&] {
        // An empty span reaches nothing.
        return low < high ? *std::max_element(ink_.begin() + low, ink_.begin() + high) : 0;
    };
    change.reach = furthest_ink();
    if (damage.scroll_rows != 0) {
        const int top = std::clamp(static_cast<int>(damage.scroll_top), 0, height);
        const int bottom = std::clamp(static_cast<int>(damage.scroll_bottom), top, height);
        // Positive moves the content up.
        const int moved = static_cast<int>(damage.scroll_rows * damage.row_height);
        // When the move is as tall as the stretch, no pixel survives, so the whole stretch is
        // drawn instead.
        if (std::abs(moved) >= bottom - top) {
            DrawBand(rows, top, bottom);
            change.drawn |= QRect(0, top, size.width(), bottom - top);
        } else {
            MoveUp(top, bottom, moved);
            change.moved = QRect(0, top, size.width(), bottom - top);
            change.moved_by = moved;
            // Only the uncovered strip is drawn: the bottom strip when moving up, the top one when
            // moving down. Example: stretch 0 to 400 moved by 60 shifts 60 to 400 up to 0 and
            // draws 340 to 400.
            const int from = moved > 0 ? bottom - moved : top;
            DrawBand(rows, from, from + std::abs(moved));
            change.drawn |= QRect(0, from, size.width(), std::abs(moved));
        }
    }
    for (const auto& [top, bottom] : damage.bands) {
        // Bands are rounded outward and clipped to the image.
        const int from = std::max(0, static_cast<int>(std::floor(top)));
        const int to = std::min(height, static_cast<int>(std::ceil(bottom)));
        if (to > from) {
            DrawBand(rows, from, to);
            change.drawn |= QRect(0, from, size.width(), to - from);
        }
    }
    change.reach = std::max(change.reach, furthest_ink());
    return change;
}

// Moves the pixels between `top` and `bottom` up by `pixels` (down when negative).
void LogCanvas::MoveUp(int top, int bottom, int pixels) {
    const qreal ratio = image_.devicePixelRatio();
    const auto line = [ratio](int y) { return static_cast<qsizetype>(std::lround(y * ratio)); };
    const qsizetype stride = image_.bytesPerLine();
    uchar* bits = image_.bits();
    // Positions are converted to device lines; count is the number of lines that keep their
    // content.
    const qsizetype count = line(bottom - top) - line(std::abs(pixels));
    const auto ink = ink_.begin();
    // Right of the furthest ink the band is blank, before and after: only the rest moves.
    const qsizetype bytes =
        ratio == 1
            ? std::min<qsizetype>(stride, qsizetype{4} * *std::max_element(ink + top, ink + bottom))
            : stride;
    const auto move = [&](qsizetype to, qsizetype from, qsizetype y) {
        std::memmove(bits + (to + y) * stride, bits + (from + y) * stride,
                     static_cast<std::size_t>(bytes));
    };
    if (pixels > 0) {
        // Ink moves with the pixels. Moving up copies lines from the top down, and moving down
        // copies from the bottom up, so no source line is overwritten before it is read.
        std::copy(ink + top + pixels, ink + bottom, ink + top);
        for (qsizetype y = 0; y < count; ++y) {
            move(line(top), line(top + pixels), y);
        }
    } else {
        std::copy_backward(ink + top, ink + bottom + pixels, ink + bottom);
        for (qsizetype y = count - 1; y >= 0; --y) {
            move(line(top - pixels), line(top), y);
        }
    }
}

void LogCanvas::Fill(QRect area, const QColor& colour) {
    // At other ratios QPainter scales the logical rectangle; at ratio 1 the scan lines are filled
    // directly after clipping.
    if (image_.devicePixelRatio() != 1) {
        QPainter painter(&image_);
        painter.fillRect(area, colour);
        return;
    }
    area &= image_.rect();
    const QRgb pixel = colour.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(line + area.left(), line + area.right() + 1, pixel);
    }
}

// Paints the background over each line as far as its ink reaches: beyond that it is blank. On
// the lines of rows drawn from cells the cells cover the text's width, which is left alone.
void LogCanvas::Clear(int top, int bottom) {
    const int width = static_cast<int>(image_.deviceIndependentSize().width());
    if (image_.devicePixelRatio() != 1) {
        Fill(QRect(0, top, width, bottom - top), palette_.base().color());
    } else {
        // background_ is one line of the base colour, rebuilt when the width or the colour
        // changes.
        if (background_.size() != static_cast<std::size_t>(width) ||
            (width > 0 && background_.front() != palette_.base().color().rgb())) {
            background_.assign(static_cast<std::size_t>(width), palette_.base().color().rgb());
        }
        const int margin = std::min(static_cast<int>(margin_), width);
        uchar* const bits = image_.bits();
        const qsizetype stride = image_.bytesPerLine();
        for (int y = top; y < bottom; ++y) {
            const int reach = std::min(ink_[static_cast<std::size_t>(y)], width);
            const int covered = std::min(covered_[static_cast<std::size_t>(y - top)], width);
            auto* line = reinterpret_cast<QRgb*>(bits + static_cast<std::ptrdiff_t>(y) * stride);
            // When cells cover past the margin, only the margin and the stretch from the cells'
            // end to the ink's reach are painted. Example: margin 4, covered 300, reach 320 paints
            // 0 to 4 and 300 to 320.
            if (covered > margin) {
                std::copy_n(background_.data(), std::min(margin, reach), line);
                if (reach > covered) {
                    std::copy_n(background_.data(), reach - covered, line + covered);
                }
            } else {
                std::copy_n(background_.data(), reach, line);
            }
        }
    }
    // Ink restarts at zero; the rows drawn next record it again.
    std::fill(ink_.begin() + top, ink_.begin() + bottom, 0);
}

void LogCanvas::DrawBand(const std::vector<console_log::Row>& rows, int top, int bottom) {
    const double height = metrics_.LineHeight();
    const QRect band(0, top, static_cast<int>(image_.deviceIndependentSize().width()),
                     bottom - top);
    // The rows that cross the band, each checked once for being drawn from cells: those cover
    // their text's width, which clearing then leaves alone.
    in_band_.clear();
    // covered_ is indexed from the band's top, one entry per line of pixels.
    covered_.assign(static_cast<std::size_t>(bottom - top), 0);
    for (const console_log::Row& row : rows) {
        if (row.y + height <= top || row.y >= bottom) {
            continue;
        }
        const bool cells = FromCells(row);
        in_band_.emplace_back(&row, cells);
        if (cells) {
            const int end =
                static_cast<int>(margin_ + XOfColumn(row.text, row.text.size(), metrics_));
            const int from = std::max(top, static_cast<int>(row.y));
            const int to = std::min(bottom, static_cast<int>(row.y + height));
            std::fill(covered_.begin() + (from - top), covered_.begin() + (to - top), end);
        }
    }
    // Clearing waits until covered_ is known, and drawing waits until the band is cleared.
    Clear(top, bottom);
    for (const auto& [row, cells] : in_band_) {
        DrawRow(*row, band, cells);
    }
}

// Records how far the row's ink reaches on its lines within the band.
void LogCanvas::Ink(const console_log::Row& row, int right, QRect band) {
    const int top = std::max(band.top(), static_cast<int>(row.y));
    // QRect's bottom is inclusive, hence the + 1.
    const int bottom = std::min(band.bottom() + 1, static_cast<int>(row.y + metrics_.LineHeight()));
    for (int y = top; y < bottom; ++y) {
        auto& reach = ink_[static_cast<std::size_t>(y)];
        reach = std::max(reach, right);
    }
}

void LogCanvas::DrawRow(const console_log::Row& row, QRect band, bool from_cells) {
    const double height = metrics_.LineHeight();
    // The text's end, the selection's and the caret's, whichever lies furthest right.
    double right = margin_ + XOfColumn(row.text, row.text.size(), metrics_) + 1;
    right = std::max(right, row.selection_right);
    if (row.caret) {
        right = std::max(right, *row.caret + 1);
    }
    Ink(row, static_cast<int>(std::ceil(right)), band);
    if (from_cells) {
        DrawFromCells(row);
    } else {
        QPainter painter(&image_);
        // The clip keeps rows that cross the band's edge from painting outside it.
        painter.setClipRect(band);
        painter.setPen(palette_.text().color());
        DrawRuns(painter, row);
        if (row.composing_end > row.composing_begin) {
            const double y = row.y + height - 1;
            painter.drawLine(
                QPointF(margin_ + XOfColumn(row.text, row.composing_begin, metrics_), y),
                QPointF(margin_ + XOfColumn(row.text, row.composing_end, metrics_), y));
        }
        if (row.selection_right > row.selection_left) {
            const QRectF selected(row.selection_left, row.y,
                                  row.selection_right - row.selection_left, height);
            // Selected text is drawn again in the highlighted colour, clipped to the selection,
            // over its filled background.
            painter.save();
            painter.setClipRect(selected, Qt::IntersectClip);
            painter.fillRect(selected, palette_.highlight());
            painter.setPen(palette_.highlightedText().color());
            DrawRuns(painter, row);
            painter.restore();
        }
    }
    if (row.caret) {
        // The caret is a one-pixel column the height of a row, clipped to the band.
        Fill(QRect(static_cast<int>(*row.caret), static_cast<int>(row.y), 1,
                   static_cast<int>(height)) &
                 band,
             palette_.text().color());
    }
}

bool LogCanvas::FromCells(const console_log::Row& row) const {
    // Cells are used only at ratio 1 with no composition; every character must have a cell, and
    // the size check guards the table lookup.
    if (row.composing_end > row.composing_begin || image_.devicePixelRatio() != 1) {
        return false;
    }
    return std::all_of(row.text.begin(), row.text.end(),
                       [this](char16_t c) { return c < cell_of_.size() && cell_of_[c] != 0; });
}

void LogCanvas::DrawFromCells(const console_log::Row& row) {
    const int height = static_cast<int>(metrics_.LineHeight());
    const int top = static_cast<int>(row.y);
    // Lines past the image's bottom are not copied.
    const int rows = std::min(height, image_.height() - top);
    const int left = static_cast<int>(row.selection_left);
    const int right = static_cast<int>(row.selection_right);
    if (right > left) {
        // The selection's span is filled first, so the part past the text's end shows as selected.
        Fill(QRect(left, top, right - left, height), palette_.highlight().color());
    }
    uchar* const bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    const int width = image_.width();
    const auto selected = [&](int at) { return at >= left && at < right; };
    const auto value = [this](char16_t c) { return cell_of_[c] - 1; }; // a hex digit's, or 16
    const std::u16string_view text = row.text;
    int x = static_cast<int>(margin_);
    for (std::size_t i = 0; i < text.size();) {
        // A two-digit hex byte followed by a space is copied as one composed cell.
        if (!byte_cells_.empty() && i + 2 < text.size() && value(text[i]) < 16 &&
            value(text[i + 1]) < 16 && text[i + 2] == u' ') {
            const int second = x + static_cast<int>(metrics_.Advance(text[i]));
            const int third = second + static_cast<int>(metrics_.Advance(text[i + 1]));
            // A selection's edge inside the byte: its characters one by one.
            if (selected(x) == selected(second) && selected(x) == selected(third)) {
                const auto byte = static_cast<std::size_t>(value(text[i])) * 16 +
                                  static_cast<std::size_t>(value(text[i + 1]));
                const Cell& cell = byte_cells_[byte];
                if (!CopyCell(bits, stride, width, selected(x) ? cell.selected : cell.plain, x, top,
                              rows)) {
                    // A cell starting at or past the right edge ends the row: the rest lies off
                    // the image.
                    break;
                }
                x = third + static_cast<int>(metrics_.Advance(u' '));
                i += 3;
                continue;
            }
        }
        // A space's value is 16, which names the space cell.
        const Cell& cell = cells_[static_cast<std::size_t>(value(text[i]))];
        if (!CopyCell(bits, stride, width, selected(x) ? cell.selected : cell.plain, x, top,
                      rows)) {
            break;
        }
        x += static_cast<int>(metrics_.Advance(text[i]));
        ++i;
    }
}

void LogCanvas::DrawRuns(QPainter& painter, const console_log::Row& row) {
    for (const console_log::TextRun& run : console_log::RunsOf(row.text, metrics_)) {
        // Each run is placed at the margin plus its own x, on the row's baseline.
        DrawRun(painter, QPointF(margin_ + run.x, row.y + ascent_), run.text);
    }
}

void LogCanvas::DrawRun(QPainter& painter, QPointF origin, std::u16string_view text) {
    glyphs_.clear();
    positions_.clear();
    double x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t units = 1;
        // CharacterAt also gives the number of units the character takes (2 for a surrogate pair),
        // which the skip below uses.
        const char32_t c = console_log::CharacterAt(text, i, &units);
        quint32 glyph = c < ascii_.size() ? ascii_[c] : 0;
        // Characters beyond the table are looked up in the raw font when it claims them.
        if (c >= ascii_.size() && raw_.supportsCharacter(c)) {
            glyph = raw_.glyphIndexesForString(QString::fromUcs4(&c, 1)).value(0, 0);
        }
        // A space may have glyph 0. Any other missing glyph sends the whole run, not just that
        // character, to drawText.
        if (glyph == 0 && c != U' ') {
            // Not in this font: the system's fallback fonts draw the run.
            painter.setFont(font_);
            painter.drawText(origin, ToQString(text));
            return;
        }
        glyphs_.push_back(glyph);
        positions_.push_back(QPointF(x, 0));
        x += metrics_.Advance(c);
        i += units - 1;
    }
    if (glyphs_.isEmpty()) {
        return;
    }
    // Positions come from the metrics' advances, so the glyphs line up with the columns XOfColumn
    // computes.
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions_);
    painter.drawGlyphRun(origin, run);
}

} // namespace ui::qt
