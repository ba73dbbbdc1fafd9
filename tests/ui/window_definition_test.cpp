/*
 * Checks the console's static window definition: the window's size, captions and list height, the
 * number of controls in each container and that their names are unique. It checks each control's
 * place and event, the rules for channel and key rows, which events may go with which kind of
 * control, and the radios' start state. Most rows are checked against literals or formulas, not
 * against the definition's own tables, so a slip in those tables shows up. AccessibleName and
 * FindControl are checked as well: every input control needs a non-empty name that is unique
 * within its kind, and an unknown name must throw.
 */
#include "ui/window_definition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using ::testing::UnorderedElementsAreArray;
using ui::Container;
using ui::ControlDef;
using ui::Event;
using ui::Kind;

// One shared layout; every test reads the same object.
const ui::WindowLayout& Window() {
    return ui::WindowDefinition();
}

TEST(WindowDefinition, TheWindowItself) {
    EXPECT_EQ(Window().caption, "");
    EXPECT_EQ(Window().outer_width, 620);
    EXPECT_EQ(Window().outer_height, 480);
    EXPECT_EQ(Window().page_titles[0], "relay module");
    EXPECT_EQ(Window().page_titles[1], "switch");
    EXPECT_EQ(Window().combo_open_height, 160);
}

// The four counts add up to 100 controls, with names unique across all containers.
TEST(WindowDefinition, ControlsPerContainerAndUniqueNames) {
    std::map<Container, int> per_container;
    std::set<std::string> names;
    for (const auto& control : Window().controls) {
        ++per_container[control.container];
        EXPECT_TRUE(names.insert(control.name).second) << "duplicate " << control.name;
    }
    EXPECT_EQ(per_container[Container::Window], 4);
    EXPECT_EQ(per_container[Container::Group], 7);
    EXPECT_EQ(per_container[Container::Page0], 54);
    EXPECT_EQ(per_container[Container::Page1], 35);

    // Only these four are placed directly on the window; everything else sits in the group box or
    // on a tab page.
    std::set<std::string> window_children;
    for (const auto& control : Window().controls) {
        if (control.container == Container::Window) {
            window_children.insert(control.name);
        }
    }
    EXPECT_EQ(window_children,
              (std::set<std::string>{"分组框1", "编辑框_显示", "汉化", "选择夹1"}));
}

// The 16 channels sit in two rows of eight, 64 pixels apart. For n = 10, column 1 gives a button
// at left 67, top 104 and an enable box at left 90, top 163. Channels 1 and 9 sit one pixel lower.
TEST(WindowDefinition, ChannelButtonsAndEnableBoxesFollowTheirRule) {
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const int column = (n - 1) % 8;
        const bool first_row = n <= 8;

        const ControlDef& button = ui::FindControl("通道" + std::to_string(n));
        EXPECT_EQ(button.kind, Kind::PushButton);
        EXPECT_EQ(button.container, Container::Page0);
        EXPECT_EQ(button.left, 3 + 64 * column);
        EXPECT_EQ(button.top, (first_row ? 24 : 104) + (n == 1 || n == 9 ? 1 : 0));
        EXPECT_EQ(button.width, 60);
        EXPECT_EQ(button.height, 50);
        EXPECT_EQ(button.caption, "Channel " + std::to_string(n) + " (off)");
        EXPECT_EQ(button.event, Event::Clicked);

        const ControlDef& box = ui::FindControl("使能" + std::to_string(n));
        EXPECT_EQ(box.kind, Kind::CheckBox);
        EXPECT_EQ(box.container, Container::Page0);
        EXPECT_EQ(box.left, 26 + 64 * column);
        EXPECT_EQ(box.top, first_row ? 83 : 163);
        EXPECT_EQ(box.width, 15);
        EXPECT_EQ(box.height, 15);
        EXPECT_EQ(box.caption, "");
        EXPECT_EQ(box.event, Event::Clicked);
    }
}

// The controls placed one by one, as literals: a slip in the definition's own table (全开 at top
// 45 rather than 41) shows here, where a comparison with that table could not see it.
TEST(WindowDefinition, IndividuallyPlacedControlsStandWhereTheirTablesPutThem) {
    using enum Kind;
    using enum Container;
    using enum Event;
    // One row per control placed on its own; the channel buttons, enable boxes and key rows follow
    // the rules tested elsewhere.
    const struct {
        const char* name;
        Kind kind;
        Container container;
        int left, top, width, height;
        const char* caption;
        Event event;
    } rows[] = {
        {"分组框1", GroupBox, Window, 0, 0, 160, 110, "COM", None},
        {"编辑框_显示", LogBox, Window, 165, 0, 451, 110, "", None},
        {"汉化", RadioButton, Window, 538, 116, 45, 15, "汉化", Clicked},
        {"选择夹1", TabControl, Window, 0, 115, 616, 340, "", None},
        {"标签1", Label, Group, 5, 16, 32, 16, "Port:", None},
        {"组合框_串口", ComboBox, Group, 75, 16, 75, 20, "", ListWillPopUp},
        {"标签2", Label, Group, 5, 44, 32, 16, "Baud:", None},
        {"组合框_波特率", ComboBox, Group, 75, 44, 75, 20, "", None},
        {"按钮_开关端口", PushButton, Group, 16, 72, 50, 25, "start", Clicked},
        {"按钮_清空显示", PushButton, Group, 88, 72, 50, 25, "clear→", Clicked},
        {"时钟_接收数据", Timer, Group, 40, 32, 24, 16, "", Periodic},
        {"全开", PushButton, Page0, 536, 41, 60, 25, "ALL ON", Clicked},
        {"全关", PushButton, Page0, 536, 73, 60, 25, "ALL OFF", Clicked},
        {"全能", PushButton, Page0, 536, 105, 60, 25, "ALL Enabled", Clicked},
        {"全禁", PushButton, Page0, 536, 137, 60, 25, "ALL Disabled", Clicked},
        {"标签3", Label, Page0, 15, 200, 55, 10, "module-id", None},
        {"组合框_地址", ComboBox, Page0, 8, 213, 75, 20, "", ListItemSelected},
        {"编辑框_控制", PreviewBox, Page0, 85, 206, 330, 32, "", None},
        {"按钮_控制", PushButton, Page0, 426, 209, 60, 25, "Control", Clicked},
        {"标签4", Label, Page0, 15, 249, 55, 10, "Scene No.", None},
        {"组合框_场景", ComboBox, Page0, 8, 263, 75, 20, "", ListItemSelected},
        {"编辑框_场景", PreviewBox, Page0, 85, 254, 330, 32, "", None},
        {"按钮_场景", PushButton, Page0, 426, 257, 60, 25, "set", Clicked},
        {"单选框1", RadioButton, Page0, 500, 254, 100, 12, "set scene", Clicked},
        {"单选框2", RadioButton, Page0, 500, 270, 100, 12, "delete scene", Clicked},
        {"单选框3", RadioButton, Page0, 500, 286, 100, 12, "clear scene", Clicked},
        {"单选框4", RadioButton, Page0, 500, 302, 100, 12, "set module-id", Clicked},
        {"单选框5", RadioButton, Page0, 500, 318, 110, 12, "Power on status", Clicked},
        {"触发场景", PushButton, Page0, 8, 288, 75, 10, "→", Clicked},
        {"组合框_设置波特率", ComboBox, Page0, 8, 310, 75, 20, "", None},
        {"按钮_设置波特率", PushButton, Page0, 88, 308, 60, 25, "set baud", Clicked},
        {"组合框_设置输入口", ComboBox, Page0, 160, 310, 75, 20, "", None},
        {"按钮_设置输入口", PushButton, Page0, 240, 308, 60, 25, "set Input", Clicked},
        {"标签5", Label, Page1, 48, 32, 55, 10, "module-id", None},
        {"标签6", Label, Page1, 142, 32, 55, 10, "Channel", None},
        {"进入设置", PushButton, Page1, 544, 113, 60, 25, "Enter Settings", Clicked},
        {"读取设置", PushButton, Page1, 544, 145, 60, 25, "Read Settings", Clicked},
        {"清空设置", PushButton, Page1, 544, 177, 60, 25, "Clear Settings", Clicked},
        {"组合框_开关地址", ComboBox, Page1, 464, 212, 75, 20, "", None},
        {"设置开关地址", PushButton, Page1, 544, 209, 60, 25, "Set ID", Clicked},
        {"组合框_开关波特率", ComboBox, Page1, 464, 243, 75, 20, "", None},
        {"设置开关波特率", PushButton, Page1, 544, 241, 60, 25, "Set baud", Clicked},
        {"写入设置", PushButton, Page1, 544, 273, 60, 25, "Write Settings", Clicked},
        {"退出设置", PushButton, Page1, 544, 305, 60, 25, "Exit Setup", Clicked},
    };
    // FindControl throws for a name that is not in the definition, so a renamed control fails here
    // too.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ControlDef& c = ui::FindControl(row.name);
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_EQ(c.container, row.container);
        EXPECT_EQ(c.left, row.left);
        EXPECT_EQ(c.top, row.top);
        EXPECT_EQ(c.width, row.width);
        EXPECT_EQ(c.height, row.height);
        EXPECT_EQ(c.caption, row.caption);
        EXPECT_EQ(c.event, row.event);
    }
}

// A front connects an event to the control that raises it: a row that gave a combo box's
// event to a button would be wired to nothing, or to the wrong thing.
TEST(WindowDefinition, EveryRowsEventSuitsItsKindOfControl) {
    // Only these kinds raise events. A label, group box, log, preview or tab control that carries
    // any event fails, because its kind is not found.
    const std::map<Kind, std::set<Event>> raises{
        {Kind::PushButton, {Event::Clicked}},
        {Kind::CheckBox, {Event::Clicked}},
        {Kind::RadioButton, {Event::Clicked}},
        {Kind::ComboBox, {Event::ListItemSelected, Event::ListWillPopUp}},
        {Kind::Timer, {Event::Periodic}},
    };
    // Controls without an event are skipped; only wired rows must match their kind.
    for (const auto& control : Window().controls) {
        if (control.event == Event::None) {
            continue;
        }
        const auto kind = raises.find(control.kind);
        EXPECT_TRUE(kind != raises.end() && kind->second.contains(control.event))
            << control.name << " cannot raise event " << static_cast<int>(control.event);
    }
}

// Key row k lies 32 pixels below row k-1. For k = 3 the step is 64, so 标签9 is at top 115 and both
// boxes at top 112. The labels are numbered k + 6, giving 标签7 to 标签14.
TEST(WindowDefinition, KeyRowsFollowTheirRule) {
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const int step = 32 * (k - 1);
        const struct {
            std::string name;
            Kind kind;
            int left, top, width, height;
            std::string caption;
        } row[] = {
            {"标签" + std::to_string(k + 6), Kind::Label, 8, 51 + step, 30, 15,
             "Key " + std::to_string(k)},
            {"模块地址" + std::to_string(k), Kind::ComboBox, 40, 48 + step, 75, 20, ""},
            {"模块通道" + std::to_string(k), Kind::ComboBox, 128, 48 + step, 75, 20, ""},
        };
        for (const auto& expected : row) {
            const ControlDef& c = ui::FindControl(expected.name);
            EXPECT_EQ(c.kind, expected.kind) << expected.name;
            EXPECT_EQ(c.container, Container::Page1) << expected.name;
            EXPECT_EQ(c.left, expected.left) << expected.name;
            EXPECT_EQ(c.top, expected.top) << expected.name;
            EXPECT_EQ(c.width, expected.width) << expected.name;
            EXPECT_EQ(c.height, expected.height) << expected.name;
            EXPECT_EQ(c.caption, expected.caption) << expected.name;
            // Key row boxes raise no event; their values are read only when a page 1 command is
            // sent.
            EXPECT_EQ(c.event, Event::None) << expected.name;
        }
    }
}

TEST(WindowDefinition, EventsHandled) {
    // Grouped by event, so each set below must match exactly, with nothing missing and nothing
    // extra.
    std::map<Event, std::vector<std::string>> by_event;
    for (const auto& control : Window().controls) {
        by_event[control.event].push_back(control.name);
    }
    std::vector<std::string> clicked{"汉化",
                                     "按钮_开关端口",
                                     "按钮_清空显示",
                                     "全开",
                                     "全关",
                                     "全能",
                                     "全禁",
                                     "按钮_控制",
                                     "按钮_场景",
                                     "单选框1",
                                     "单选框2",
                                     "单选框3",
                                     "单选框4",
                                     "单选框5",
                                     "触发场景",
                                     "按钮_设置波特率",
                                     "按钮_设置输入口",
                                     "进入设置",
                                     "读取设置",
                                     "清空设置",
                                     "设置开关地址",
                                     "设置开关波特率",
                                     "写入设置",
                                     "退出设置"};
    // Every channel button and enable box is clicked too, adding 32 names to the 24 above.
    for (int n = 1; n <= 16; ++n) {
        clicked.push_back("通道" + std::to_string(n));
        clicked.push_back("使能" + std::to_string(n));
    }
    EXPECT_THAT(by_event[Event::Clicked], UnorderedElementsAreArray(clicked));
    EXPECT_THAT(by_event[Event::ListItemSelected],
                UnorderedElementsAreArray({"组合框_地址", "组合框_场景"}));
    EXPECT_THAT(by_event[Event::ListWillPopUp], UnorderedElementsAreArray({"组合框_串口"}));
    EXPECT_THAT(by_event[Event::Periodic], UnorderedElementsAreArray({"时钟_接收数据"}));
}

// Only 单选框1 starts checked. 汉化 sits on the window, not on page 0, so it is outside the five page
// radios.
TEST(WindowDefinition, RadioButtonsAtStart) {
    for (const auto& control : Window().controls) {
        if (control.kind == Kind::RadioButton) {
            EXPECT_EQ(control.checked, control.name == "单选框1") << control.name;
        }
    }
    EXPECT_EQ(ui::FindControl("汉化").container, Container::Window);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(ui::FindControl("单选框" + std::to_string(k)).container, Container::Page0);
    }
}

// A screen reader tells every control apart: each that takes input has a name, and no two of a
// kind share one. Boxes are named after the label beside them, or what they show.
TEST(WindowDefinition, EveryControlHasANameForAssistiveTechnology) {
    std::map<Kind, std::set<std::string>> names;
    for (const auto& control : Window().controls) {
        // Timers, labels and the tab control take no input and need no name.
        if (control.kind == Kind::Timer || control.kind == Kind::Label ||
            control.kind == Kind::TabControl) {
            continue;
        }
        const std::string& name = ui::AccessibleName(control);
        EXPECT_FALSE(name.empty()) << control.name;
        // Names must be unique within a kind only; a box and a button may share one, as 组合框_设置波特率
        // shares set baud with its button's caption.
        EXPECT_TRUE(names[control.kind].insert(name).second) << control.name << ": " << name;
    }
    // Boxes take the text of the label beside them. Key row boxes join Key k with the column
    // label, and enable boxes read enable n. Previews and the log are named after what they show,
    // and channel buttons after their captions.
    const std::map<std::string, std::string> examples{
        {"编辑框_显示", "log"},           {"编辑框_控制", "control frame"},
        {"编辑框_场景", "scene frame"},   {"组合框_串口", "Port:"},
        {"组合框_波特率", "Baud:"},       {"组合框_地址", "module-id"},
        {"组合框_场景", "Scene No."},     {"组合框_设置波特率", "set baud"},
        {"模块地址3", "Key 3 module-id"}, {"模块通道8", "Key 8 Channel"},
        {"使能16", "enable 16"},          {"通道2", "Channel 2 (off)"},
    };
    for (const auto& [control, name] : examples) {
        EXPECT_EQ(ui::AccessibleName(ui::FindControl(control)), name) << control;
    }
}

TEST(WindowDefinition, FindControlRejectsAnUnknownName) {
    // There are only 16 channels, so 通道17 is unknown; a known name still resolves.
    EXPECT_THROW(ui::FindControl("通道17"), std::out_of_range);
    EXPECT_EQ(ui::FindControl("按钮_场景").caption, "set");
}

} // namespace
