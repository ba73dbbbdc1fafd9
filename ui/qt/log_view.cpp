/*
 * Joins Qt's widget events to the log engine and the engine's requests back to Qt. Keys, mouse,
 * wheel, drops and input method events become calls on the box; the box, as its ViewHost, calls
 * back to schedule its next showing, run drag steps, repaint from damage, fill the clipboard and
 * report selections and caret moves. Repaint has the canvas bring its image up to date, then
 * either puts the changed pixels on the X11 surface or scrolls and invalidates the viewport for Qt
 * to paint, and then sets the scroll bar from the box. The box is created late in the constructor,
 * so changeEvent tests for it.
 */
#include "ui/qt/log_view.h"

#include "log/context_menu.h"
#include "ui/qt/log_accessible.h"
#include "ui/qt/log_clipboard.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <climits>
#include <optional>

namespace ui::qt {

namespace {

using console_log::Key;

// Key_Return and Key_Enter are kept apart so the engine can tell the main Enter from the keypad's.
constexpr console_log::KeyCodes kKeys{.left = Qt::Key_Left,
                                      .right = Qt::Key_Right,
                                      .up = Qt::Key_Up,
                                      .down = Qt::Key_Down,
                                      .home = Qt::Key_Home,
                                      .end = Qt::Key_End,
                                      .page_up = Qt::Key_PageUp,
                                      .page_down = Qt::Key_PageDown,
                                      .backspace = Qt::Key_Backspace,
                                      .delete_key = Qt::Key_Delete,
                                      .enter = Qt::Key_Return,
                                      .keypad_enter = Qt::Key_Enter,
                                      .insert = Qt::Key_Insert};

// Both types are 16-bit code units, so the view's data is reinterpreted as QChars and copied into
// a new QString.
QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// Clamps rather than wraps: a count of 3,000,000,000 becomes 2,147,483,647 for Qt's int APIs.
int ToInt(std::size_t n) {
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The viewport, which on X11 draws itself: Qt must not paint it.
class LogViewport final : public QWidget {
  public:
    using QWidget::QWidget;
    // Set on the direct path; together with WA_PaintOnScreen, a null paint engine tells Qt the
    // widget paints its own window.
    bool direct = false;
    QPaintEngine* paintEngine() const override { return direct ? nullptr : QWidget::paintEngine(); }
};

} // namespace

LogView::LogView(QWidget* parent, std::size_t budget) : QAbstractScrollArea(parent) {
    // The factory is installed once per process: the static is initialised by the first LogView
    // built, and later ones skip it.
    static const bool accessible = [] {
        QAccessible::installFactory(&LogAccessibleFactory);
        return true;
    }();
    (void)accessible;
    // Hex text needs no shaping or kerning: without them drawing is cheaper, and each character
    // keeps the advance the engine measured.
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    plain.setKerning(false);
    setFont(plain);

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The bar's Set repaints only when the thumb looks different; it is always shown, so the
    // viewport's width does not change as the log grows.
    scroll_bar_ = new LogScrollBar(this);
    setVerticalScrollBar(scroll_bar_);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the viewport when it is set.
    auto* area = new LogViewport;
    setViewport(area);
    // Every pixel is painted.
    area->setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the xcb platform, Qt on X11, takes the direct path; Surface may still give it up later.
    direct_ = QGuiApplication::platformName() == QLatin1String("xcb");
    if (direct_) {
        area->direct = true;
        area->setAttribute(Qt::WA_PaintOnScreen);
        area->setAttribute(Qt::WA_NoSystemBackground);
        area->setAttribute(Qt::WA_DontCreateNativeAncestors);
    }
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);

    // ClickTime reads this clock, so click times are milliseconds since the view was built.
    clock_.start();
    // One shot: a second ScheduleShowChanges before it fires restarts it with the new delay.
    show_changes_.setSingleShot(true);
    QObject::connect(&show_changes_, &QTimer::timeout, this, [this] { box_->ShowChanges(); });
    QObject::connect(&drag_steps_, &QTimer::timeout, this, [this] { box_->DragStep(); });

    // The cast picks the privately inherited ViewHost base. The metrics come from the no-shaping
    // font set above, so the engine measures what the canvas draws.
    box_ = std::make_unique<console_log::LogBox>(static_cast<console_log::ViewHost&>(*this),
                                                 LogCanvas::MetricsOf(font()), budget);
    box_->SetMargin(4);
    // The caret stays hidden until focus arrives, since RestartBlink shows it only with focus.
    box_->ShowCaret(false);
    box_->Resize(viewport()->width(), viewport()->height());
    // SetLook requires MetricsOf(font); the box now holds exactly those.
    canvas_.SetLook(font(), palette(), box_->metrics());
}

LogView::~LogView() = default;

void LogView::ShowChangesNow() {
    // Stopping the timer first keeps the same changes from being shown again when it would have
    // fired.
    show_changes_.stop();
    box_->ShowChanges();
}

// ---- what the engine asks of the view -------------------------------------------------------

bool LogView::ScheduleShowChanges(std::chrono::milliseconds delay) {
    // QTimer takes int milliseconds; this always reports success.
    show_changes_.start(static_cast<int>(delay.count()));
    return true;
}

void LogView::StartDragSteps(std::chrono::milliseconds period) {
    // Repeats every period until StopDragSteps; starting it again restarts the period.
    drag_steps_.start(static_cast<int>(period.count()));
}

void LogView::StopDragSteps() {
    drag_steps_.stop();
}

void LogView::Repaint(const console_log::Damage& damage) {
    // Surface is asked first because it may drop the direct path, and that decides below how the
    // change reaches the screen.
    X11Surface* surface = Surface();
    if (surface != nullptr) {
        surface->WaitForServer(); // before the canvas draws on the image the server reads
    }
    // The canvas draws at the viewport's device pixel ratio and reports what moved and what it
    // drew.
    const LogCanvas::Change change =
        canvas_.Apply(*box_, damage, viewport()->size(), viewport()->devicePixelRatioF());
    if (surface != nullptr) {
        QRect changed = change.drawn | change.moved;
        changed.setWidth(change.reach);
        surface->Put(canvas_.image(), changed);
    } else {
        // Qt's scroll moves the on-screen pixels as the canvas moved its own; up in the canvas is
        // a negative dy here.
        if (change.moved_by != 0) {
            viewport()->scroll(0, -change.moved_by, change.moved);
        }
        viewport()->update(change.drawn);
    }
    // Set after every repaint, so the bar's range follows the box as rows arrive.
    UpdateScrollBar();
}

X11Surface* LogView::Surface() {
    // A hidden viewport gets no surface, and the direct flag is left as it is.
    if (!direct_ || !viewport()->isVisible()) {
        return nullptr;
    }
    // The surface is made at most once and only at a device pixel ratio of 1; on success the
    // canvas takes its next full image from the surface's shared memory.
    if (!surface_ && viewport()->devicePixelRatioF() == 1) {
        surface_ = X11Surface::For(viewport());
        if (surface_) {
            canvas_.SetImageSource(
                [surface = surface_.get()](QSize pixels) { return surface->SharedImage(pixels); });
        }
    }
    // After this runs direct_ is false, so later calls return at the first test and the surface is
    // not tried again.
    if (!surface_) {
        // A window of another kind of pixels, or a scaled screen: Qt paints it after all.
        direct_ = false;
        static_cast<LogViewport*>(viewport())->direct = false;
        viewport()->setAttribute(Qt::WA_PaintOnScreen, false);
        viewport()->update();
    }
    return surface_.get();
}

void LogView::SetClipboard(std::shared_ptr<const console_log::LogText> text) {
    // The clipboard takes ownership of the mime data; the lambda shares ownership of the text, so
    // the copy stays as selected while the log goes on.
    QGuiApplication::clipboard()->setMimeData(new LogClipboardData([text = std::move(text)] {
        // The string is sized by Length and filled in place by WriteUtf16, so Length must count
        // the UTF-16 units WriteUtf16 writes.
        QString rendered(static_cast<qsizetype>(text->Length()), Qt::Uninitialized);
        text->WriteUtf16(reinterpret_cast<char16_t*>(rendered.data()));
        return rendered;
    }));
}

std::u16string LogView::ClipboardText() {
    // Reads the clipboard proper, not the primary selection.
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdU16String();
}

void LogView::SelectionMade() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Platforms without a primary selection get nothing.
    if (!clipboard->supportsSelection()) {
        return;
    }
    // The render holds the followed selection and a QPointer, not the text: the box is read at
    // paste time, and once the view is gone an empty string is offered.
    auto render = [view = QPointer<LogView>(this), selection = box_->FollowSelection()] {
        return view ? ToQString(view->box().Content().Text(selection->anchor, selection->caret))
                    : QString();
    };
    clipboard->setMimeData(new LogClipboardData(std::move(render)), QClipboard::Selection);
}

void LogView::CaretMoved() {
    // The input method is told only when this view has focus.
    if (hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                               Qt::ImAnchorPosition | Qt::ImSurroundingText);
    }
    if (QAccessible::isActive()) {
        // Accessibility gets the caret as an offset into the whole content, clamped to int.
        QAccessibleTextCursorEvent moved(this,
                                         ToInt(box_->Content().Offset(box_->CaretPosition())));
        QAccessible::updateAccessibility(&moved);
    }
}

void LogView::UpdateScrollBar() {
    const console_log::ScrollBarState state = box_->ScrollBar();
    // Guards scrollContentsBy, so a value set from the box is not sent back to it as a scroll.
    updating_scroll_bar_ = true;
    scroll_bar_->Set(ToInt(state.maximum), ToInt(state.page), ToInt(state.value));
    updating_scroll_bar_ = false;
}

void LogView::scrollContentsBy(int, int) {
    // Only a move of the bar by the user scrolls the box, its value taken as a line; the deltas
    // are ignored because the canvas does its own moving.
    if (!updating_scroll_bar_) {
        box_->ScrollToLine(static_cast<std::size_t>(verticalScrollBar()->value()));
    }
}

// ---- painting --------------------------------------------------------------------------------

void LogView::paintEvent(QPaintEvent* event) {
    // On the direct path the paint is answered by putting the exposed part of the image on the
    // surface.
    if (X11Surface* surface = Surface()) {
        surface->Put(canvas_.image(), event->rect());
        return;
    }
    QPainter painter(viewport());
    // Before the first Apply the image is null; with opaque paint events nothing else would fill
    // the area.
    if (canvas_.image().isNull()) {
        painter.fillRect(event->rect(), palette().base());
        return;
    }
    // Drawn whole from the origin; Qt clips it to the region being painted.
    painter.drawImage(QPointF(0, 0), canvas_.image());
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The box gets the viewport's size, which leaves out the frame and the scroll bar.
    box_->Resize(viewport()->width(), viewport()->height());
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // setFont in the constructor can reach this before the box exists. New metrics go to the box
    // first, so SetLook below receives the updated ones.
    if (event->type() == QEvent::FontChange && box_) {
        box_->SetMetrics(LogCanvas::MetricsOf(font()));
    }
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) && box_) {
        canvas_.SetLook(font(), palette(), box_->metrics());
        // Everything is drawn again, since what the canvas draws depends on font and colours.
        box_->RepaintAll();
    }
}

// ---- keys, mouse, wheel, menu ----------------------------------------------------------------

void LogView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const console_log::Modifiers held{modifiers.testFlag(Qt::ShiftModifier),
                                      modifiers.testFlag(Qt::ControlModifier)};
    // A key the engine names goes to PressKey first; only if it is unknown or PressKey declines
    // does the text path get a turn.
    const std::optional<Key> key = console_log::KeyOf(event->key(), kKeys);
    if (key && box_->PressKey(*key, held)) {
        RestartBlink();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Text is typed only without Control or Alt and when its first character is printable, so
    // shortcuts and control characters fall through to the scroll area.
    if (!text.isEmpty() && !held.control && !modifiers.testFlag(Qt::AltModifier) &&
        text.front().isPrint()) {
        box_->Type(text.toStdU16String());
        RestartBlink();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void LogView::Press(QMouseEvent* event, int clicks) {
    const QPointF at = event->position();
    // The blink restarts so the caret is visible right after the press.
    box_->MousePress(at.x(), at.y(), clicks, event->modifiers().testFlag(Qt::ShiftModifier));
    RestartBlink();
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF at = event->position();
        const auto distance =
            static_cast<double>(QGuiApplication::styleHints()->mouseDoubleClickDistance());
        // The counter gets Qt's double-click interval and distance, the distance used on both
        // axes, and returns how many clicks in a row this press makes.
        const console_log::ClickSlop slop{
            static_cast<std::uint32_t>(QApplication::doubleClickInterval()), distance, distance};
        Press(event, clicks_.Press(ClickTime(), at.x(), at.y(), slop));
    } else if (event->button() == Qt::MiddleButton) {
        // X11's paste of the primary selection, where the pointer is.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QPointF at = event->position();
            // Inserts the selection's text at the pointer without moving focus.
            box_->InsertAt(at.x(), at.y(), clipboard->text(QClipboard::Selection).toStdU16String());
        }
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF at = event->position();
        // A double-click event goes to the counter as such; the count it returns is what Press
        // hands the box.
        Press(event, clicks_.DoubleClick(ClickTime(), at.x(), at.y()));
    }
}

std::uint32_t LogView::ClickTime() const {
    // Milliseconds since construction, cut to 32 bits, so the value wraps after about 49.7 days.
    return static_cast<std::uint32_t>(clock_.elapsed());
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    // Moves reach the box only while the left button is held.
    if (event->buttons().testFlag(Qt::LeftButton)) {
        box_->MouseMove(event->position().x(), event->position().y());
    }
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        box_->MouseRelease();
    }
}

void LogView::wheelEvent(QWheelEvent* event) {
    // The box's notch must equal Qt's 120 units per step, so angleDelta's y is passed unscaled
    // along with the system's lines per notch.
    static_assert(QWheelEvent::DefaultDeltasPerStep == console_log::LogBox::kWheelNotch);
    box_->Wheel(event->angleDelta().y(), QApplication::wheelScrollLines());
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    using Command = console_log::ContextMenu::Command;
    // Whether there is text, not the text: the clipboard may hold a whole log, ours or another's.
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    console_log::ContextMenu model(*box_, clipboard != nullptr && clipboard->hasText());
    QMenu menu(this);
    // Each item becomes an action carrying its command's number; text after a tab is where QMenu
    // shows a shortcut.
    for (const console_log::ContextMenu::Item& item : model.Items()) {
        if (item.separator_before) {
            menu.addSeparator();
        }
        QString caption = ToQString(item.caption);
        if (!item.shortcut.empty()) {
            caption += QLatin1Char('\t') + ToQString(item.shortcut);
        }
        QAction* action = menu.addAction(caption);
        action->setEnabled(item.enabled);
        action->setData(static_cast<int>(item.command));
    }
    // exec blocks until the menu closes; null means nothing was chosen.
    if (const QAction* chosen = menu.exec(event->globalPos())) {
        model.Choose(static_cast<Command>(chosen->data().toInt()));
    }
}

// ---- focus and the caret ---------------------------------------------------------------------

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Losing focus stops the blink and hides the caret.
    blink_.stop();
    box_->ShowCaret(false);
}

// With a flash time of 1000 ms the caret is toggled every 500 ms; a flash time of 0 or less leaves
// it shown and still.
void LogView::RestartBlink() {
    if (!hasFocus()) {
        return;
    }
    box_->ShowCaret(true);
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
}

void LogView::timerEvent(QTimerEvent* event) {
    // Only the blink timer is handled here; anything else goes to the base class.
    if (event->timerId() == blink_.timerId()) {
        box_->ShowCaret(!box_->CaretShown());
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// ---- input methods ---------------------------------------------------------------------------

void LogView::inputMethodEvent(QInputMethodEvent* event) {
    // The commit goes to the box first; only a non-empty preedit is then set as the composition.
    box_->Commit(event->commitString().toStdU16String());
    if (!event->preeditString().isEmpty()) {
        box_->SetComposition(event->preeditString().toStdU16String());
    }
    RestartBlink();
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const console_log::Position caret = box_->CaretPosition();
    const console_log::Position anchor = box_->AnchorPosition();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const console_log::CaretRect rect = box_->Caret();
        // A one-pixel-wide rectangle at the caret, moved from viewport to area coordinates by the
        // viewport's position.
        return QRectF(rect.x, rect.y, 1, rect.height).translated(viewport()->pos());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return ToInt(caret.column);
    case Qt::ImAnchorPosition:
        // An anchor on another line cannot be given as a column of the caret's line, so the
        // caret's column is reported, meaning no selection.
        return ToInt(anchor.line == caret.line ? anchor.column : caret.column);
    case Qt::ImSurroundingText:
        return ToQString(box_->Content().LineText(caret.line));
    case Qt::ImCurrentSelection:
        // A selection across lines is reported as empty, for the same reason.
        return anchor.line == caret.line ? ToQString(box_->Content().Text(anchor, caret))
                                         : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- drops -----------------------------------------------------------------------------------

void LogView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying text are accepted.
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void LogView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void LogView::dropEvent(QDropEvent* event) {
    const QPointF at = event->position();
    // The text is inserted where it is dropped; focus moves to the view afterwards.
    box_->InsertAt(at.x(), at.y(), event->mimeData()->text().toStdU16String());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

// ---- the handlers' edit box ------------------------------------------------------------------

void QtLogEdit::setText(const std::string& text) {
    // view_ is a QPointer and becomes null when the LogView is destroyed, so calls after that do
    // nothing.
    if (view_) {
        view_->box().setText(text);
    }
}

void QtLogEdit::append(const std::string& text) {
    if (view_) {
        view_->box().append(text);
    }
}

void QtLogEdit::caretToEnd() {
    if (view_) {
        view_->box().caretToEnd();
    }
}

} // namespace ui::qt
