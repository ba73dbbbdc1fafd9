// The window against its definition: every control once, of its kind, in its place, with its
// caption; the tab control showing one page at a time.

#include "tests/qt/console_window.h"

#include <QAccessible>

namespace qt_test {
namespace {

using ui::Container;
using ui::Kind;

// Maps each definition kind to the Qt class name that QObject::inherits is checked against. LogBox
// maps to the project's own view class, and PreviewBox maps to a plain QLineEdit. The switch
// covers each enumerator, so the final return is reached only for a value outside them.
const char* QtClassOf(Kind kind) {
    switch (kind) {
    case Kind::GroupBox:
        return "QGroupBox";
    case Kind::LogBox:
        return "ui::qt::LogView";
    case Kind::PreviewBox:
        return "QLineEdit";
    case Kind::Label:
        return "QLabel";
    case Kind::PushButton:
        return "QPushButton";
    case Kind::CheckBox:
        return "QCheckBox";
    case Kind::RadioButton:
        return "QRadioButton";
    case Kind::ComboBox:
        return "QComboBox";
    case Kind::TabControl:
        return "QTabWidget";
    case Kind::Timer:
        return "QTimer";
    }
    return "";
}

// True for controls on either tab page; the page-visibility test uses it to pick which controls it
// checks.
bool OnPage(const ui::ControlDef& def) {
    return def.container == Container::Page0 || def.container == Container::Page1;
}

using WindowLayout = ConsoleWindow;

// Walks each definition row in turn. It finds the object by name and requires exactly one match,
// so a missing or duplicated name fails at once. It then checks the class, then the parent and
// geometry by container, then the caption. Timers stop after the class check because they are not
// widgets.
TEST_F(WindowLayout, EveryControlExistsOnceWithItsKindPlaceAndCaption) {
    // Controls whose container is Group must have this box as their direct parent widget.
    QGroupBox* group = Find<QGroupBox>("分组框1");
    QTabWidget* tabs = Tabs();
    for (const auto& def : ui::WindowDefinition().controls) {
        SCOPED_TRACE(def.name);
        // findChildren searches the whole tree under the window, so a name reused anywhere below
        // it counts as a duplicate.
        const auto named = window()->findChildren<QObject*>(Q(def.name));
        ASSERT_EQ(named.size(), 1);
        QObject* object = named.front();
        EXPECT_TRUE(object->inherits(QtClassOf(def.kind))) << object->metaObject()->className();
        if (def.kind == Kind::Timer) {
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        ASSERT_NE(widget, nullptr);

        const QRect expected(def.left, def.top, def.width, def.height);
        switch (def.container) {
        case Container::Window:
            EXPECT_EQ(widget->parentWidget(), window());
            EXPECT_EQ(widget->geometry(), expected);
            break;
        case Container::Group:
            EXPECT_EQ(widget->parentWidget(), group);
            EXPECT_EQ(widget->geometry(), expected);
            break;
        // A page control's parent is a page inside the tab widget, not the tab widget itself. So
        // only ancestry is required, and the position is mapped into tab-widget coordinates. For
        // example, a control at (10,5) in a page whose origin lies at (2,25) in the tabs must be
        // defined at left 12, top 30.
        case Container::Page0:
        case Container::Page1:
            ASSERT_TRUE(tabs->isAncestorOf(widget));
            EXPECT_EQ(QRect(widget->mapTo(tabs, QPoint(0, 0)), widget->size()), expected);
            break;
        }

        const QString caption = Q(def.caption);
        // The branches are tried in order. QAbstractButton covers push, check and radio buttons. A
        // combo box matches no branch, so its caption is not checked.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), caption);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), caption);
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(box->title(), caption);
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(line->text(), caption);
        } else if (auto* log = qobject_cast<ui::qt::LogView*>(widget)) {
            // Here the box's text is compared with the raw definition caption, not with its
            // QString conversion.
            EXPECT_EQ(log->box().text(), def.caption);
        }
    }
    // The tab widget must hold exactly two pages, titled from page_titles in order.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), Q(ui::WindowDefinition().page_titles[0]));
    EXPECT_EQ(tabs->tabText(1), Q(ui::WindowDefinition().page_titles[1]));
}

// What a screen reader announces for each control, through Qt's accessibility interface: its
// caption, or the name the definition gives it (the label beside it, or what it shows).
TEST_F(WindowLayout, AScreenReaderNamesEveryControl) {
    // Timers and the tab control are skipped. The expected name comes from ui::AccessibleName, so
    // the rule for which text names a control lives there.
    for (const auto& def : ui::WindowDefinition().controls) {
        if (def.kind == Kind::Timer || def.kind == Kind::TabControl) {
            continue;
        }
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Find(def.name));
        ASSERT_NE(control, nullptr) << def.name;
        EXPECT_EQ(control->text(QAccessible::Name).toStdString(), ui::AccessibleName(def))
            << def.name;
    }
    // A combo box's value is its text, and its action opens its list.
    QComboBox* baud = Combo("组合框_波特率");
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(baud);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Value), baud->currentText());
    ASSERT_EQ(combo->childCount(), 1);
    EXPECT_EQ(combo->child(0)->object(), baud->view());
    // showMenuAction toggles the popup: the first call shows the list view and the second hides it
    // again.
    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(baud->view()->isVisible());
    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(baud->view()->isVisible());
}

// Placed right is not enough: the user must be able to reach each shown control, so nothing
// (a page of the tab control, another control) may lie over it.
TEST_F(WindowLayout, NothingCoversAShownControl) {
    // Each page is brought to the front by clicking its tab. Controls on the other page are
    // skipped because they are hidden then.
    for (int page = 0; page < 2; ++page) {
        ClickTab(page);
        for (const auto& def : ui::WindowDefinition().controls) {
            if (def.kind == Kind::Timer || def.kind == Kind::TabControl ||
                (def.container == Container::Page0 && page != 0) ||
                (def.container == Container::Page1 && page != 1)) {
                continue;
            }
            SCOPED_TRACE(def.name + " on page " + std::to_string(page));
            QWidget* widget = Find(def.name);
            // Hit-tests the control's centre in window coordinates. childAt returns the topmost
            // child there, which must be the control itself or a widget inside it.
            const QPoint centre = widget->mapTo(window(), widget->rect().center());
            QWidget* hit = window()->childAt(centre);
            ASSERT_NE(hit, nullptr);
            EXPECT_TRUE(hit == widget || widget->isAncestorOf(hit))
                << "covered by " << hit->metaObject()->className() << " "
                << hit->objectName().toStdString();
        }
    }
}

TEST_F(WindowLayout, LocalisationButtonSitsOverTheTabStripOnEveryPage) {
    QWidget* button = Find("汉化");
    QTabBar* bar = Tabs()->tabBar();
    // The band starts at the tab bar's top but spans the whole tab widget's width, not just the
    // width of the bar's tabs.
    const QRect strip(bar->mapTo(window(), QPoint(0, 0)), QSize(Tabs()->width(), bar->height()));
    EXPECT_TRUE(strip.intersects(button->geometry()))
        << "strip " << strip.top() << ".." << strip.bottom() << ", button at "
        << button->geometry().top();
    // Page 1 comes first, so each check follows a real switch, in both directions.
    for (int page : {1, 0}) {
        ClickTab(page);
        EXPECT_TRUE(button->isVisible()) << "page " << page;
        EXPECT_EQ(window()->childAt(button->geometry().center()), button) << "page " << page;
    }
}

// Page 0 must be current at start. After each switch (0, 1, 0), every page control must be visible
// exactly when its container matches the current page.
TEST_F(WindowLayout, ShowsOnePageAtATimeStartingWithTheRelayPage) {
    const auto expect_page_shown = [this](int page) {
        EXPECT_EQ(Tabs()->currentIndex(), page);
        for (const auto& def : ui::WindowDefinition().controls) {
            if (OnPage(def)) {
                const bool on_shown_page =
                    def.container == (page == 0 ? Container::Page0 : Container::Page1);
                EXPECT_EQ(Find(def.name)->isVisible(), on_shown_page)
                    << def.name << " with page " << page << " shown";
            }
        }
    };
    expect_page_shown(0);
    ClickTab(1);
    expect_page_shown(1);
    ClickTab(0);
    expect_page_shown(0);
}

// Leaves state on the window, on page 0 and on page 1, then snapshots it. Every later snapshot,
// taken after switching tabs both ways, must equal that first one.
TEST_F(WindowLayout, ChangingPageKeepsEveryCaptionCheckSelectionAndText) {
    // Leave marks the user can see on both pages and on the window.
    Click("通道3");
    Click("使能2");
    Click("单选框2");
    PickFromList(Combo("组合框_场景"), 4);
    Click(Find<ui::qt::LogView>("编辑框_显示"));
    Type("typed by hand");
    ClickTab(1);
    PickFromList(Combo("模块通道3"), 7);
    PickFromList(Combo("组合框_开关波特率"), 2);
    const auto before = Snapshot();
    // Confirms the pick on page 1 took effect, so the comparisons are not just between two default
    // states.
    ASSERT_EQ(before.at("模块通道3").substr(0, 2), "7|");

    ClickTab(0);
    EXPECT_EQ(Snapshot(), before);
    ClickTab(1);
    EXPECT_EQ(Snapshot(), before);
}

// A row whose event its control cannot raise stops the wiring, rather than casting the
// widget to a class it is not.
TEST_F(WindowLayout, ConnectingAnEventTheControlCannotRaiseFailsLoudly) {
    // Each row pairs a control with an event its kind cannot raise: a push button with list
    // selection, a label with a click, a combo box with a periodic tick, and a timer with a list
    // popup.
    const struct {
        const char* name;
        ui::Event event;
    } cases[] = {
        {"按钮_控制", ui::Event::ListItemSelected},
        {"标签1", ui::Event::Clicked},
        {"组合框_地址", ui::Event::Periodic},
        {"时钟_接收数据", ui::Event::ListWillPopUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is held by value, so changing its event leaves the definition itself untouched.
        ui::ControlDef row = ui::FindControl(c.name);
        row.event = c.event;
        // Connect must throw std::logic_error even though the handler does nothing.
        EXPECT_THROW(front.Connect(row, [] {}), std::logic_error);
    }
}

} // namespace
} // namespace qt_test
