/*
 * Builds the console window from a WindowLayout with Qt Widgets and serves its named controls to
 * the console. BuildWindow creates the rows in order, records each row's QObject and container
 * under its name, and stores a typed adapter in the map for its kind. Connect later finds that
 * object by name and wires the row's event to a handler, and the lookup methods hand out adapters
 * by name. Tab pages are emulated: page controls are children of the tab widget, and ShowPage
 * switches their visibility. Show must come after BuildWindow, and Run enters Qt's event loop.
 */
#include "ui/qt/qt_front.h"

#include "ui/qt/log_view.h"
#include "ui/qt/qt_widgets.h"
#include "ui/qt/window_title.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTabBar>

#include <stdexcept>

namespace ui::qt {

namespace {

// Edit and combo boxes are white with black text, read-only previews included.
void MakeWhite(QWidget* w) {
    // Starts from the widget's own palette so only Base and Text change and every other role keeps
    // what it inherits.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    w->setPalette(palette);
}

// The control's object as the class its event comes from. A row whose event does not suit its
// kind is a fault of the window definition: stop there rather than cast blindly.
template <typename T> T* As(QObject* object, const ControlDef& control) {
    if (auto* typed = dynamic_cast<T*>(object)) {
        return typed;
    }
    // A Label row given Clicked ends here, for example, because a QLabel is no QAbstractButton.
    throw std::logic_error(control.name + ": a " + object->metaObject()->className() +
                           " does not raise the event its row gives it");
}

} // namespace

QtFront::QtFront() = default;
QtFront::~QtFront() = default;

// group_box_ and tabs_ stay null until their rows are built, so a GroupBox or TabControl row must
// come before the rows placed in it, or those rows get a null parent.
QWidget* QtFront::Parent(Container container) const {
    switch (container) {
    case Container::Group:
        return group_box_;
    case Container::Page0:
    case Container::Page1:
        // Page controls are placed from the tab control's outer corner, over its pages,
        // and shown or hidden with their page.
        return tabs_;
    case Container::Window:
        break;
    }
    // Window rows, and any container value not listed above, go on the top-level window itself.
    return window_.get();
}

void QtFront::BuildWindow(const WindowLayout& definition) {
    // Captions are laid out for an 11-pixel dialog font, as the controls' sizes expect.
    QFont font = QApplication::font();
    // Set application-wide before any widget exists, so every control created below inherits the
    // 11-pixel font.
    font.setPixelSize(11);
    QApplication::setFont(font);

    // These hints give a title bar with a system menu, minimize and close buttons but no maximize
    // button, which suits the fixed size set below.
    window_ = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QString::fromStdString(definition.caption));
    // Kept for Show, which subtracts the window manager's frame from it once the window is mapped.
    outer_size_ = QSize(definition.outer_width, definition.outer_height);
    window_->setFixedSize(outer_size_);

    for (const auto& def : definition.controls) {
        // Timers are not widgets, so they get no parent or geometry; both kinds are stored as
        // QObject so Connect can cast by the row's event.
        QObject* object = def.kind == Kind::Timer ? AddTimer(def) : AddWidget(def, definition);
        object->setObjectName(QString::fromStdString(def.name));
        // A duplicate name overwrites the earlier entry here and in the adapter maps, leaving the
        // earlier widget on screen but no longer reachable by name.
        objects_[def.name] = object;
        containers_[def.name] = def.container;
    }
    // The currentChanged connection is made after the tabs are added, so no signal has shown the
    // first page yet; this hides every Page1 control at start.
    ShowPage(0);
}

QWidget* QtFront::AddWidget(const ControlDef& def, const WindowLayout& definition) {
    QWidget* parent = Parent(def.container);
    const QString caption = QString::fromStdString(def.caption);
    QWidget* widget = nullptr;
    switch (def.kind) {
    case Kind::GroupBox:
        // Only the last GroupBox row is remembered, so the Group container always means that one
        // box.
        widget = group_box_ = new QGroupBox(caption, parent);
        break;
    case Kind::TabControl:
        widget = AddTabControl(definition, parent);
        break;
    case Kind::LogBox:
        widget = AddLogBox(def, parent);
        break;
    case Kind::PreviewBox:
        widget = AddPreviewBox(def, parent);
        break;
    case Kind::Label:
        widget = new QLabel(caption, parent);
        break;
    case Kind::PushButton:
        widget = AddPushButton(def, parent);
        break;
    case Kind::CheckBox:
        widget = AddCheckBox(def, parent);
        break;
    case Kind::RadioButton:
        widget = AddRadioButton(def, parent);
        break;
    case Kind::ComboBox:
        widget = AddComboBox(def, definition, parent);
        break;
    case Kind::Timer:
        // BuildWindow sends timer rows to AddTimer; this keeps the switch complete and stops
        // before the null widget below would be used.
        throw std::logic_error(def.name + ": a timer is no widget");
    }
    // Coordinates are in the parent's frame: for page rows that is the tab widget's outer corner,
    // not the page area.
    widget->setGeometry(def.left, def.top, def.width, def.height);
    // Raising each new control puts it above earlier siblings, so a control laid over the tab
    // widget is drawn above the tab widget's own page stack.
    widget->raise();
    if (!def.accessible_name.empty()) {
        widget->setAccessibleName(QString::fromStdString(def.accessible_name));
    }
    return widget;
}

QWidget* QtFront::AddTabControl(const WindowLayout& definition, QWidget* parent) {
    tabs_ = new QTabWidget(parent);
    for (const auto& title : definition.page_titles) {
        // The pages stay empty: the tab widget supplies only the tab strip and the frame, and page
        // controls lie over it as siblings of the pages.
        tabs_->addTab(new QWidget, QString::fromStdString(title));
    }
    // The tab bar cannot take keyboard focus by Tab or by click.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    // ShowPage reads index 0 as Page0 and any other index as Page1.
    QObject::connect(tabs_, &QTabWidget::currentChanged, [this](int page) { ShowPage(page); });
    return tabs_;
}

QWidget* QtFront::AddLogBox(const ControlDef& def, QWidget* parent) {
    auto* log = new LogView(parent);
    MakeWhite(log);
    edit_boxes_[def.name] = std::make_unique<QtLogEdit>(log);
    return log;
}

QWidget* QtFront::AddPreviewBox(const ControlDef& def, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    MakeWhite(edit);
    edit_boxes_[def.name] = std::make_unique<QtLineEdit>(edit);
    return edit;
}

QWidget* QtFront::AddPushButton(const ControlDef& def, QWidget* parent) {
    auto* button = new WrappingButton(QString::fromStdString(def.caption), parent);
    // Without this a focused button could act as the default button that Enter presses.
    button->setAutoDefault(false);
    buttons_[def.name] = std::make_unique<QtPushButton>(button);
    return button;
}

QWidget* QtFront::AddCheckBox(const ControlDef& def, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    check_boxes_[def.name] = std::make_unique<QtCheckBox>(box);
    return box;
}

QWidget* QtFront::AddRadioButton(const ControlDef& def, QWidget* parent) {
    auto* radio = new QRadioButton(QString::fromStdString(def.caption), parent);
    // Qt would group every radio button below the window with 汉化; each container has a group
    // of its own.
    auto& group = radio_groups_[def.container];
    // Groups are created lazily, one per container, and parented to the window; two radio buttons
    // in Page0 exclude each other, while one in Group is independent of them.
    if (group == nullptr) {
        group = new QButtonGroup(window_.get());
    }
    group->addButton(radio);
    // The button is checked after it joins its exclusive group, so if two rows in one container
    // are marked checked, the later one wins.
    radio->setChecked(def.checked);
    radio_buttons_[def.name] = std::make_unique<QtRadioButton>(radio);
    return radio;
}

QWidget* QtFront::AddComboBox(const ControlDef& def, const WindowLayout& definition,
                              QWidget* parent) {
    // The open height is passed on so that showPopup can work out how many list rows fit.
    auto* combo = new ConsoleComboBox(definition.combo_open_height, parent);
    MakeWhite(combo);
    combo_boxes_[def.name] = std::make_unique<QtComboBox>(combo);
    return combo;
}

QObject* QtFront::AddTimer(const ControlDef& def) {
    // Parented to the window so it is deleted with it; it stays stopped until something starts it.
    auto* timer = new QTimer(window_.get());
    timers_[def.name] = std::make_unique<QtTimer>(timer);
    return timer;
}

void QtFront::ShowPage(int page) {
    const Container shown = page == 0 ? Container::Page0 : Container::Page1;
    for (const auto& [name, container] : containers_) {
        if (container == Container::Page0 || container == Container::Page1) {
            // objects_ and containers_ are filled together under the same names, so at() finds
            // every name met here.
            static_cast<QWidget*>(objects_.at(name))->setVisible(container == shown);
        }
    }
}

// The handler is copied into each lambda, and the lambda drops the signal's arguments, such as the
// combo index or the button's checked state.
void QtFront::Connect(const ControlDef& control, std::function<void()> handler) {
    QObject* object = objects_.at(control.name);
    switch (control.event) {
    case Event::Clicked:
        QObject::connect(As<QAbstractButton>(object, control), &QAbstractButton::clicked,
                         [handler] { handler(); });
        break;
    case Event::ListItemSelected:
        // activated fires only when the user picks an item, not when setCurrentIndex is called, so
        // setting the selection from code runs no handler.
        QObject::connect(As<QComboBox>(object, control), &QComboBox::activated,
                         [handler] { handler(); });
        break;
    case Event::ListWillPopUp:
        // This is no signal: ConsoleComboBox calls this member just before its list opens, and a
        // second Connect on the same box replaces the first handler.
        As<ConsoleComboBox>(object, control)->before_popup = handler;
        break;
    case Event::Periodic:
        QObject::connect(As<QTimer>(object, control), &QTimer::timeout, [handler] { handler(); });
        break;
    case Event::None:
        break;
    }
}

void QtFront::Show() {
    window_->show();
    // The window manager's frame counts in the outer size: shrink the client area by it.
    QApplication::processEvents();
    // If the outer size is 400 by 300 and the frame adds 8 by 31, the window's fixed client size
    // becomes 392 by 269.
    const QSize frame = window_->frameGeometry().size() - window_->size();
    if (!frame.isEmpty()) {
        window_->setFixedSize(outer_size_ - frame);
    }
    if (const QScreen* screen = window_->screen()) {
        const QRect outer(QPoint(), outer_size_);
        // Centering the outer rectangle, frame included, places the whole framed window in the
        // middle of the screen's available area.
        window_->move(screen->availableGeometry().center() - outer.center());
    }
    ClearWindowTitle(window_.get());
}

int QtFront::Run() {
    // Blocks until the application quits and returns its exit code.
    return QApplication::exec();
}

controls::PushButton& QtFront::PushButton(const std::string& name) {
    // at() throws std::out_of_range for a name with no adapter of this kind, for example asking
    // PushButton for a check box's name.
    return *buttons_.at(name);
}
controls::CheckBox& QtFront::CheckBox(const std::string& name) {
    return *check_boxes_.at(name);
}
controls::RadioButton& QtFront::RadioButton(const std::string& name) {
    return *radio_buttons_.at(name);
}
controls::ComboBox& QtFront::ComboBox(const std::string& name) {
    return *combo_boxes_.at(name);
}
controls::EditBox& QtFront::EditBox(const std::string& name) {
    return *edit_boxes_.at(name);
}
controls::Timer& QtFront::Timer(const std::string& name) {
    return *timers_.at(name);
}

} // namespace ui::qt
