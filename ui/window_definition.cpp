/*
 * Builds the one window definition both fronts read. Controls() puts every control into a single
 * list in creation order: the window-level controls and the COM group first, then the sixteen
 * channel buttons with their enable boxes, the first page's fixed controls, the eight key rows,
 * and the second page's fixed controls. Once the list is complete, it fills in accessible names by
 * looking up labels in that same list. WindowDefinition() holds the result in a function-local
 * static, so references to it stay valid for the rest of the program. AccessibleName and
 * FindControl both read from that table.
 */
#include "ui/window_definition.h"

#include "relay/channel_panel.h"
#include "relay/preview.h"
#include "serial/port_connection.h"

#include <stdexcept>

namespace ui {

namespace {

// Names the controls whose caption does not say what they are, from the label beside them (a
// key row's label and its column's heading; the button a box belongs to where there is no label)
// or from what they show.
void NameForAssistiveTechnology(std::vector<ControlDef>& controls) {
    // Looks up a control by name in the list being built and throws std::out_of_range if it is
    // absent. A renamed label therefore makes WindowDefinition() throw, and because the static is
    // then left uninitialised, the next call tries again.
    const auto control = [&controls](const std::string& name) -> ControlDef& {
        for (ControlDef& c : controls) {
            if (c.name == name) {
                return c;
            }
        }
        throw std::out_of_range("no control named " + name);
    };
    // Copies the label's caption as it stands when the list is built, so a later change to that
    // caption in the table changes the accessible name with it.
    const auto name_after = [&](const std::string& name, const std::string& label) {
        control(name).accessible_name = control(label).caption;
    };
    control("编辑框_显示").accessible_name = "log";
    control("编辑框_控制").accessible_name = "control frame";
    control("编辑框_场景").accessible_name = "scene frame";
    name_after("组合框_串口", "标签1");
    name_after("组合框_波特率", "标签2");
    name_after("组合框_地址", "标签3");
    name_after("组合框_场景", "标签4");
    name_after("组合框_设置波特率", "按钮_设置波特率");
    name_after("组合框_设置输入口", "按钮_设置输入口");
    name_after("组合框_开关地址", "设置开关地址");
    name_after("组合框_开关波特率", "设置开关波特率");
    // Each key row's two combo boxes take the row's label plus their column's heading. For k=3,
    // the row label's caption is "Key 3", so the address combo is named "Key 3 module-id" and the
    // channel combo "Key 3 Channel".
    for (int k = 1; k <= 8; ++k) {
        const std::string key = control("标签" + std::to_string(k + 6)).caption;
        control("模块地址" + std::to_string(k)).accessible_name =
            key + " " + control("标签5").caption;
        control("模块通道" + std::to_string(k)).accessible_name =
            key + " " + control("标签6").caption;
    }
    // The enable check boxes have empty captions, so without this step they would have no name at
    // all.
    for (int n = 1; n <= 16; ++n) {
        control("使能" + std::to_string(n)).accessible_name = "enable " + std::to_string(n);
    }
}

std::vector<ControlDef> Controls() {
    using enum Kind;
    using enum Container;
    using enum Event;
    using relay::kSceneModeCaptions;
    std::vector<ControlDef> c{
        {"分组框1", GroupBox, Window, 0, 0, 160, 110, "COM"},
        {"编辑框_显示", LogBox, Window, 165, 0, 451, 110, ""},
        {"选择夹1", TabControl, Window, 0, 115, 616, 340, ""},
        // Over the right-hand end of the tab strip; created after the tab control so it
        // stays on top of it.
        {"汉化", RadioButton, Window, 538, 116, 45, 15, "汉化", Clicked},

        {"标签1", Label, Group, 5, 16, 32, 16, "Port:"},
        {"组合框_串口", ComboBox, Group, 75, 16, 75, 20, "", ListWillPopUp},
        {"标签2", Label, Group, 5, 44, 32, 16, "Baud:"},
        {"组合框_波特率", ComboBox, Group, 75, 44, 75, 20, ""},
        {"按钮_开关端口", PushButton, Group, 16, 72, 50, 25, serial::kStartCaption, Clicked},
        {"按钮_清空显示", PushButton, Group, 88, 72, 50, 25, "clear→", Clicked},
        {"时钟_接收数据", Timer, Group, 40, 32, 24, 16, "", Periodic},
    };

    // Lays the channel buttons out in two rows of eight, 64 apart. For n=10: column 1, row_top
    // 104, so the button's left is 67 and its top is 104. Only n=1 and n=9 sit one unit lower, at
    // 25 and 105.
    for (int n = 1; n <= 16; ++n) {
        const int column = (n - 1) % 8;
        const int row_top = n <= 8 ? 24 : 104;
        const int top = (n == 1 || n == 9) ? row_top + 1 : row_top;
        c.push_back({"通道" + std::to_string(n), PushButton, Page0, 3 + 64 * column, top, 60, 50,
                     relay::OffCaption(n), Clicked});
    }
    // Puts each enable box inside its button's column, 23 units in from the button's left edge.
    // For n=10 the box's left is 90 and its top is 163, below the button, which spans 67 to 127.
    for (int n = 1; n <= 16; ++n) {
        const int column = (n - 1) % 8;
        c.push_back({"使能" + std::to_string(n), CheckBox, Page0, 26 + 64 * column,
                     n <= 8 ? 83 : 163, 15, 15, "", Clicked});
    }

    // Only the first radio button here sets checked, so the Page0 mode group opens with that first
    // mode selected.
    const std::vector<ControlDef> page0{
        {"全开", PushButton, Page0, 536, 41, 60, 25, "ALL ON", Clicked},
        {"全关", PushButton, Page0, 536, 73, 60, 25, "ALL OFF", Clicked},
        {"全能", PushButton, Page0, 536, 105, 60, 25, "ALL Enabled", Clicked},
        {"全禁", PushButton, Page0, 536, 137, 60, 25, "ALL Disabled", Clicked},
        {"标签3", Label, Page0, 15, 200, 55, 10, "module-id"},
        {"组合框_地址", ComboBox, Page0, 8, 213, 75, 20, "", ListItemSelected},
        {"编辑框_控制", PreviewBox, Page0, 85, 206, 330, 32, ""},
        {"按钮_控制", PushButton, Page0, 426, 209, 60, 25, "Control", Clicked},
        {"标签4", Label, Page0, 15, 249, 55, 10, "Scene No."},
        {"组合框_场景", ComboBox, Page0, 8, 263, 75, 20, "", ListItemSelected},
        {"编辑框_场景", PreviewBox, Page0, 85, 254, 330, 32, ""},
        {"按钮_场景", PushButton, Page0, 426, 257, 60, 25, "set", Clicked},
        {"单选框1", RadioButton, Page0, 500, 254, 100, 12, kSceneModeCaptions[0], Clicked, true},
        {"单选框2", RadioButton, Page0, 500, 270, 100, 12, kSceneModeCaptions[1], Clicked},
        {"单选框3", RadioButton, Page0, 500, 286, 100, 12, kSceneModeCaptions[2], Clicked},
        {"单选框4", RadioButton, Page0, 500, 302, 100, 12, kSceneModeCaptions[3], Clicked},
        {"单选框5", RadioButton, Page0, 500, 318, 110, 12, kSceneModeCaptions[4], Clicked},
        {"触发场景", PushButton, Page0, 8, 288, 75, 10, "→", Clicked},
        {"组合框_设置波特率", ComboBox, Page0, 8, 310, 75, 20, ""},
        {"按钮_设置波特率", PushButton, Page0, 88, 308, 60, 25, "set baud", Clicked},
        {"组合框_设置输入口", ComboBox, Page0, 160, 310, 75, 20, ""},
        {"按钮_设置输入口", PushButton, Page0, 240, 308, 60, 25, "set Input", Clicked},
    };
    c.insert(c.end(), page0.begin(), page0.end());

    // Key row k moves down 32 per row. For k=2, step is 32, so the label's top is 83 and both
    // combo boxes' top is 80, three units higher, which lines up the label text.
    for (int k = 1; k <= 8; ++k) {
        const int step = 32 * (k - 1);
        c.push_back({"标签" + std::to_string(k + 6), Label, Page1, 8, 51 + step, 30, 15,
                     "Key " + std::to_string(k)});
        c.push_back({"模块地址" + std::to_string(k), ComboBox, Page1, 40, 48 + step, 75, 20, ""});
        c.push_back({"模块通道" + std::to_string(k), ComboBox, Page1, 128, 48 + step, 75, 20, ""});
    }

    const std::vector<ControlDef> page1{
        {"标签5", Label, Page1, 48, 32, 55, 10, "module-id"},
        {"标签6", Label, Page1, 142, 32, 55, 10, "Channel"},
        {"进入设置", PushButton, Page1, 544, 113, 60, 25, "Enter Settings", Clicked},
        {"读取设置", PushButton, Page1, 544, 145, 60, 25, "Read Settings", Clicked},
        {"清空设置", PushButton, Page1, 544, 177, 60, 25, "Clear Settings", Clicked},
        {"组合框_开关地址", ComboBox, Page1, 464, 212, 75, 20, ""},
        {"设置开关地址", PushButton, Page1, 544, 209, 60, 25, "Set ID", Clicked},
        {"组合框_开关波特率", ComboBox, Page1, 464, 243, 75, 20, ""},
        {"设置开关波特率", PushButton, Page1, 544, 241, 60, 25, "Set baud", Clicked},
        {"写入设置", PushButton, Page1, 544, 273, 60, 25, "Write Settings", Clicked},
        {"退出设置", PushButton, Page1, 544, 305, 60, 25, "Exit Setup", Clicked},
    };
    c.insert(c.end(), page1.begin(), page1.end());
    // Must run after both pages are appended, because it reads captions of labels defined on both
    // pages.
    NameForAssistiveTechnology(c);
    return c;
}

} // namespace

const WindowLayout& WindowDefinition() {
    // Built on first call, with outer size 620 by 480 and an open combo-box height of 160.
    static const WindowLayout window{"", 620, 480, {"relay module", "switch"}, 160, Controls()};
    return window;
}

// Falls back to the caption for controls that were not given a separate accessible name.
const std::string& AccessibleName(const ControlDef& control) {
    return control.accessible_name.empty() ? control.caption : control.accessible_name;
}

const ControlDef& FindControl(const std::string& name) {
    // Linear scan over the table; if two controls shared a name, the first in order would be
    // returned.
    for (const auto& control : WindowDefinition().controls) {
        if (control.name == name) {
            return control;
        }
    }
    throw std::out_of_range("no control named " + name);
}

} // namespace ui
