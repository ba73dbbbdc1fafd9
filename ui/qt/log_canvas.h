#pragma once
// The log's rows drawn into an image of its viewport, kept up to date from the engine's damage:
// what only moved is moved within the image, and only the rows named are drawn again. The view
// shows the image through the toolkit, or hands it to the X server directly.
//
// A row of received bytes ("0A FF " and so on) is put together from ready-made cells, one per
// hex digit and the space, each already drawn on the box's background (and on the selection's),
// so that a stream's rows are not blended glyph by glyph 20 times a second. Any other row is
// drawn as glyph runs, each character at the x the
// engine measured, with no text layout or shaping; a run holding a character the font has no
// glyph for is drawn as text, so that the system's fallback fonts still show it.

#include "log/log_box.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QRawFont>

#include <array>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::qt {

class LogCanvas {
  public:
    // What an update did to the image: the pixels of `moved` went up by `moved_by` (down when
    // negative), then what lies within `drawn` was drawn. Nothing right of `reach` changed: rows
    // of a few bytes leave most of their width blank, before and after.
    struct Change {
        QRect moved;
        int moved_by = 0;
        QRect drawn;
        int reach = 0;
    };

    // The engine's metrics for a font, in whole pixels: every character then stands where it is
    // drawn, from cells or from glyphs.
    static console_log::Metrics MetricsOf(const QFont& font);

    // The font and colours of the box; `metrics` must be MetricsOf(font).
    void SetLook(const QFont& font, const QPalette& palette, const console_log::Metrics& metrics);

    // Where the image's pixels are to live from its next drawing in full (the view's X11 surface
    // shares memory with the server); a null image from it means the heap.
    using ImageSource = std::function<QImage(QSize pixels)>;
    void SetImageSource(ImageSource source);

    // Brings the image (of `size` device-independent pixels) up to date with the box as the
    // damage says.
    Change Apply(const console_log::LogBox& box, const console_log::Damage& damage, QSize size,
                 qreal pixel_ratio);
    const QImage& image() const { return image_; }

  private:
    struct Cell {
        QImage plain;
        QImage selected;
    };
    static constexpr std::u16string_view kCellCharacters = u"0123456789ABCDEF ";

    void Fill(QRect area, const QColor& colour);
    void Clear(int top, int bottom);
    void DrawBand(const std::vector<console_log::Row>& rows, int top, int bottom);
    void DrawRow(const console_log::Row& row, QRect band, bool from_cells);
    void Ink(const console_log::Row& row, int right, QRect band);
    void ComposeByteCells(int height);
    bool FromCells(const console_log::Row& row) const;
    void DrawFromCells(const console_log::Row& row); // FromCells(row) holds
    void DrawRuns(QPainter& painter, const console_log::Row& row);
    void DrawRun(QPainter& painter, QPointF origin, std::u16string_view text);
    void MoveUp(int top, int bottom, int pixels);

    QFont font_;
    QPalette palette_;
    console_log::Metrics metrics_{[](char32_t) { return 0.0; }, 1};
    double margin_ = 0;
    double ascent_ = 0;
    QRawFont raw_;
    std::array<quint32, 128> ascii_{}; // glyph of each ASCII character
    std::array<int, 128> cell_of_{};   // index into cells_ plus one; 0 for none
    std::array<Cell, kCellCharacters.size()> cells_;
    std::vector<Cell> byte_cells_; // of each byte's "XX ", or none
    QImage image_;
    ImageSource image_source_;
    bool new_image_ = false; // the source changed: take the next image from it
    std::vector<int> ink_;   // of each line of pixels: how far from the left anything is drawn
    std::vector<QRgb> background_; // a line of the background, copied where lines are cleared
    std::vector<std::pair<const console_log::Row*, bool>> in_band_; // and drawn from cells
    std::vector<int> covered_; // of each line of a band: where the cells drawn on it end, or 0
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

} // namespace ui::qt
