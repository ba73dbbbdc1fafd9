#pragma once
// The "switch" page: seven buttons, each sending one frame with the head FE EF to the switch
// selected in 组合框_开关地址. No button tests the port or shows a message.

#include "controls/controls.h"
#include "frame/frame.h"
#include "serial/port_connection.h"
#include "switch/switch_frames.h"

#include <array>

namespace wall_switch {

// A key row's boxes carry their selected index: module or channel k at index k, and at index 0
// these items, a key that triggers a scene or drives no channel.
inline constexpr const char* kSceneItem = "scene";
inline constexpr const char* kDisabledItem = "Disabled";

struct SwitchControls {
    controls::ComboBox& 组合框_开关地址;
    controls::ComboBox& 组合框_开关波特率;
    std::array<controls::ComboBox*, kKeyCount> 模块地址; // 模块地址1 .. 模块地址8
    std::array<controls::ComboBox*, kKeyCount> 模块通道; // 模块通道1 .. 模块通道8
};

class SwitchConfigurator {
  public:
    SwitchConfigurator(SwitchControls controls, serial::PortWriter& writer)
        : c_(controls), writer_(writer) {}

    void EnterSettings(); // 进入设置
    void ReadSettings();  // 读取设置
    void ClearSettings(); // 清空设置
    void SetId();         // 设置开关地址: to address 0, carrying the selected address
    void SetBaud();       // 设置开关波特率: the index of frame::kDeviceBaudRates
    void WriteSettings(); // 写入设置: the key map of the eight rows in one frame
    void ExitSetup();     // 退出设置

  private:
    // Sends what `build` makes of the selected switch address; the other boxes are read only
    // once the address is known to exist.
    template <typename BuildFn> void Send(BuildFn build);
    KeyMap KeyRows() const;

    SwitchControls c_;
    serial::PortWriter& writer_;
};

} // namespace wall_switch
