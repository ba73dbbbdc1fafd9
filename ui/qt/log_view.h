#pragma once
// The log box on Qt: a scroll area that paints the rows the log engine gives it and hands the
// user's keys, mouse, wheel, input method and clipboard to the engine. It lays out nothing
// itself, so its cost does not grow with the log. Its rows are kept in an image (LogCanvas); on
// X11 the image goes straight to the viewport's own window (X11Surface), elsewhere through
// Qt's painting.

#include "controls/controls.h"
#include "log/click_counter.h"
#include "log/log_box.h"
#include "ui/qt/log_canvas.h"
#include "ui/qt/log_scroll_bar.h"
#include "ui/qt/x11_surface.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace ui::qt {

class LogView final : public QAbstractScrollArea, private console_log::ViewHost {
    Q_OBJECT

  public:
    explicit LogView(QWidget* parent = nullptr,
                     std::size_t budget = console_log::LogText::kDefaultBudget);
    ~LogView() override;

    console_log::LogBox& box() { return *box_; }
    const console_log::LogBox& box() const { return *box_; }

    // What the next paint shows now, without waiting for the pace (for tests and screenshots).
    void ShowChangesNow();

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // console_log::ViewHost
    bool ScheduleShowChanges(std::chrono::milliseconds delay) override;
    void StartDragSteps(std::chrono::milliseconds period) override;
    void StopDragSteps() override;
    void Repaint(const console_log::Damage& damage) override;
    void SetClipboard(std::shared_ptr<const console_log::LogText> text) override;
    std::u16string ClipboardText() override;
    void SelectionMade() override;
    void CaretMoved() override;

    void UpdateScrollBar();
    // The surface to hand pixels to, or nothing when Qt's painting shows them.
    X11Surface* Surface();
    void RestartBlink();
    void Press(QMouseEvent* event, int clicks);
    std::uint32_t ClickTime() const;

    std::unique_ptr<console_log::LogBox> box_;
    LogScrollBar* scroll_bar_ = nullptr;
    LogCanvas canvas_;
    bool direct_ = false; // the viewport's window takes the canvas from us (X11)
    std::unique_ptr<X11Surface> surface_;
    QTimer show_changes_;
    QBasicTimer blink_;
    QTimer drag_steps_;
    console_log::ClickCounter clicks_;
    QElapsedTimer clock_; // of the clicks
    bool updating_scroll_bar_ = false;
};

// The log box's controls::EditBox for the handlers, safe if the window goes first.
class QtLogEdit final : public controls::EditBox {
  public:
    explicit QtLogEdit(LogView* view) : view_(view) {}
    std::string text() const override { return view_ ? view_->box().text() : std::string(); }
    void setText(const std::string& text) override;
    void append(const std::string& text) override;
    void caretToEnd() override;

  private:
    QPointer<LogView> view_;
};

} // namespace ui::qt
