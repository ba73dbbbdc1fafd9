/*
 * Binds a console's handlers to the window's named controls and maps each control to the action
 * its event runs. The constructor fills each handler's control struct by name through the lookup.
 * WindowCreated then fills the combo boxes and resets the port and channel masks. Handler returns
 * the action for a control, or an empty function for a name it does not know. Several handlers are
 * given the same port_, masks_, writer_ or preview_ members, so a change made through one is seen
 * by the others.
 */
#include "ui/console.h"

#include "frame/device_baud_rates.h"
#include "frame/device_input_modes.h"
#include "serial/port_list.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ui {

namespace {

// The controls named prefix + 1, 2, ... as an array of the field's size and kind.
template <typename Get> class NumberedControls {
  public:
    // Get is called with a full control name and returns a reference to that control.
    NumberedControls(std::string prefix, Get get) : prefix_(std::move(prefix)), get_(get) {}
    // Implicit, so that it can stand for an array field in a designated initializer.
    template <typename T, std::size_t N> operator std::array<T*, N>() const {
        std::array<T*, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            // Stores the address of the control that the lookup returns by reference.
            out[i] = &get_(prefix_ + std::to_string(i + 1));
        }
        return out;
    }

  private:
    std::string prefix_;
    Get get_;
};

// Inclusive at both ends: Numbers(1, 50) gives the 50 strings "1" to "50".
std::vector<std::string> Numbers(int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        out.push_back(std::to_string(i));
    }
    return out;
}

template <std::size_t N> std::vector<std::string> Items(const std::array<const char*, N>& texts) {
    return {texts.begin(), texts.end()};
}

} // namespace

// A field of a handler's controls bound to the control of the same name, written once:
// `.组合框_串口 = lookup.ComboBox("组合框_串口")`; the numbered form fills an array field from
// the controls name1, name2, ...
#define RELAY_CONSOLE_BIND(kind, name) .name = lookup.kind(#name)
// The lambda returns auto& so that NumberedControls receives the control itself, whose address it
// stores, rather than a copy.
#define RELAY_CONSOLE_BIND_NUMBERED(kind, name)                                                    \
    .name = NumberedControls(                                                                      \
        #name, [&lookup](const std::string& n) -> auto& { return lookup.kind(n); })

// Each handler gets a struct of its controls, bound by name. One control can be bound into several
// handlers, as 编辑框_控制 is for preview_ and relay_commands_.
Console::Console(ControlLookup& lookup, controls::MessageBox& messages, serial::Pcomm& pcomm,
                 serial::PortMapSource& port_map)
    : controls_(lookup), port_map_(port_map), writer_(pcomm, port_),
      connection_(
          {RELAY_CONSOLE_BIND(ComboBox, 组合框_串口), RELAY_CONSOLE_BIND(ComboBox, 组合框_波特率),
           RELAY_CONSOLE_BIND(PushButton, 按钮_开关端口), RELAY_CONSOLE_BIND(Timer, 时钟_接收数据),
           RELAY_CONSOLE_BIND(EditBox, 编辑框_显示), .messages = messages},
          pcomm, port_),
      preview_({RELAY_CONSOLE_BIND(ComboBox, 组合框_地址),
                RELAY_CONSOLE_BIND(ComboBox, 组合框_场景), RELAY_CONSOLE_BIND(EditBox, 编辑框_控制),
                RELAY_CONSOLE_BIND(EditBox, 编辑框_场景),
                RELAY_CONSOLE_BIND_NUMBERED(RadioButton, 单选框),
                RELAY_CONSOLE_BIND(PushButton, 按钮_场景)},
               masks_),
      panel_({RELAY_CONSOLE_BIND_NUMBERED(PushButton, 通道),
              RELAY_CONSOLE_BIND_NUMBERED(CheckBox, 使能)},
             masks_, preview_),
      relay_commands_(
          {RELAY_CONSOLE_BIND(EditBox, 编辑框_控制), RELAY_CONSOLE_BIND(EditBox, 编辑框_场景),
           RELAY_CONSOLE_BIND(ComboBox, 组合框_地址), RELAY_CONSOLE_BIND(ComboBox, 组合框_场景),
           RELAY_CONSOLE_BIND(ComboBox, 组合框_设置波特率),
           RELAY_CONSOLE_BIND(ComboBox, 组合框_设置输入口), .messages = messages},
          writer_),
      switch_({RELAY_CONSOLE_BIND(ComboBox, 组合框_开关地址),
               RELAY_CONSOLE_BIND(ComboBox, 组合框_开关波特率),
               RELAY_CONSOLE_BIND_NUMBERED(ComboBox, 模块地址),
               RELAY_CONSOLE_BIND_NUMBERED(ComboBox, 模块通道)},
              writer_) {}

#undef RELAY_CONSOLE_BIND_NUMBERED
#undef RELAY_CONSOLE_BIND

void Console::WindowCreated() {
    serial::FillPortList(controls_.ComboBox("组合框_串口"), port_map_);

    // Clears each named box, adds every item to all of them in the same order, then selects index
    // 0, so boxes filled together list identical items.
    const auto fill = [this](const std::vector<std::string>& names,
                             const std::vector<std::string>& items) {
        for (const auto& name : names) {
            controls_.ComboBox(name).clear();
        }
        for (const auto& item : items) {
            for (const auto& name : names) {
                controls_.ComboBox(name).addItem(item);
            }
        }
        for (const auto& name : names) {
            controls_.ComboBox(name).setSelectedIndex(0);
        }
    };
    // The port opens at the rates the devices can be set to.
    for (const char* name : {"组合框_波特率", "组合框_设置波特率", "组合框_开关波特率"}) {
        // Each box is filled on its own with the same list.
        fill({name}, Items(frame::kDeviceBaudRates));
    }
    fill({"组合框_设置输入口"}, Items(frame::kDeviceInputModes));
    fill({"组合框_地址", "组合框_开关地址", "组合框_场景"}, Numbers(1, 50));

    std::vector<std::string> modules;
    std::vector<std::string> channels;
    // kKeyCount boxes of each kind, named from 1 up, matching the numbered bindings 模块地址 and 模块通道
    // in the constructor.
    for (int k = 1; k <= wall_switch::kKeyCount; ++k) {
        modules.push_back("模块地址" + std::to_string(k));
        channels.push_back("模块通道" + std::to_string(k));
    }
    // These items precede "1" to "50", so the index 0 that fill selects shows
    // wall_switch::kSceneItem or kDisabledItem.
    std::vector<std::string> module_items{wall_switch::kSceneItem};
    std::vector<std::string> channel_items{wall_switch::kDisabledItem};
    for (const auto& number : Numbers(1, 50)) {
        module_items.push_back(number);
        channel_items.push_back(number);
    }
    fill(modules, module_items);
    fill(channels, channel_items);

    // port_ is marked closed, with PortId -1, to match the caption set on 按钮_开关端口, and both
    // channel masks start with no bits set.
    port_.PortOpen = 0;
    controls_.PushButton("按钮_开关端口").setCaption(serial::kStartCaption);
    port_.PortId = -1;
    masks_.ChannelStates = 0;
    masks_.ChannelEnables = 0;
}

// Tries the fixed names first, then the numbered families. The map is rebuilt on every call.
std::function<void()> Console::Handler(const ControlDef& control) {
    const std::string& name = control.name;
    const std::map<std::string, std::function<void()>> fixed{
        {"组合框_串口",
         [this] { serial::FillPortList(controls_.ComboBox("组合框_串口"), port_map_); }},
        {"按钮_开关端口", [this] { connection_.TogglePort(); }},
        {"按钮_清空显示", [this] { connection_.ClearLog(); }},
        {"时钟_接收数据", [this] { connection_.PollReceive(); }},
        {"组合框_地址", [this] { preview_.OnSelectionChanged(); }},
        {"组合框_场景", [this] { preview_.OnSelectionChanged(); }},
        {"全开", [this] { panel_.AllOn(); }},
        {"全关", [this] { panel_.AllOff(); }},
        {"全能", [this] { panel_.AllEnabled(); }},
        {"全禁", [this] { panel_.AllDisabled(); }},
        {"按钮_控制", [this] { relay_commands_.SendControlFrame(); }},
        {"按钮_场景", [this] { relay_commands_.SendSceneFrame(); }},
        {"按钮_设置波特率", [this] { relay_commands_.SetBaud(); }},
        {"按钮_设置输入口", [this] { relay_commands_.SetInput(); }},
        {"触发场景", [this] { relay_commands_.TriggerScene(); }},
        {"进入设置", [this] { switch_.EnterSettings(); }},
        {"读取设置", [this] { switch_.ReadSettings(); }},
        {"清空设置", [this] { switch_.ClearSettings(); }},
        {"设置开关地址", [this] { switch_.SetId(); }},
        {"设置开关波特率", [this] { switch_.SetBaud(); }},
        {"写入设置", [this] { switch_.WriteSettings(); }},
        {"退出设置", [this] { switch_.ExitSetup(); }},
        // The localisation button is wired, and does nothing.
        {"汉化", [] {}},
    };
    if (const auto it = fixed.find(name); it != fixed.end()) {
        return it->second;
    }
    const auto numbered = [&](const std::string& prefix) {
        // stoi reads the digits after the prefix, so 通道12 gives 12. A name without the prefix
        // gives 0, which the checks below treat as no match.
        return name.starts_with(prefix) ? std::stoi(name.substr(prefix.size())) : 0;
    };
    if (const int n = numbered("通道"); n > 0) {
        return [this, n] { panel_.OnChannelClicked(n); };
    }
    if (const int n = numbered("使能"); n > 0) {
        return [this, n] { panel_.OnEnableClicked(n); };
    }
    if (const int n = numbered("单选框"); n > 0) {
        // 单选框 numbers start at 1 and scene modes at 0, so 单选框1 selects SceneMode 0.
        return [this, n] { preview_.OnSceneModeClicked(static_cast<relay::SceneMode>(n - 1)); };
    }
    // Any other control gets an empty function.
    return {};
}

} // namespace ui
