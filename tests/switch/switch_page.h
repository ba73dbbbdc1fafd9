/*
 * Builds the switch page in memory: fake combo boxes, a fake pcomm, port state, a writer and the
 * configurator, declared in that order so each is built after what it refers to. Controls() passes
 * the boxes to the configurator, including the address of each key-row box. The tests change
 * selections on these same objects and read the frames back from pcomm.
 */
#pragma once
// The "switch" page in memory, as start-up leaves it: addresses "1" .. "50" with "1" selected,
// "9600" selected, every key row at "scene" / "Disabled".

#include "serial/port_connection.h"
#include "switch/switch_commands.h"
#include "tests/fakes/fake_controls.h"
#include "tests/fakes/fake_pcomm.h"

#include <array>

namespace switch_test {

struct SwitchPage {
    // The body runs after the configurator has been built. It assigns into the existing array
    // slots, so the addresses taken in Controls() still point at the boxes being filled.
    SwitchPage() {
        for (int k = 0; k < wall_switch::kKeyCount; ++k) {
            modules[static_cast<std::size_t>(k)] =
                fakes::FakeComboBox(fakes::NumberedItems("scene", 50), 0);
            channels[static_cast<std::size_t>(k)] =
                fakes::FakeComboBox(fakes::NumberedItems("Disabled", 50), 0);
        }
    }
    wall_switch::SwitchControls Controls() {
        // The two key-row arrays start empty here and get one pointer per key in the loop below.
        wall_switch::SwitchControls c{组合框_开关地址, 组合框_开关波特率, {}, {}};
        for (std::size_t k = 0; k < modules.size(); ++k) {
            c.模块地址[k] = &modules[k];
            c.模块通道[k] = &channels[k];
        }
        return c;
    }

    fakes::FakeComboBox 组合框_开关地址{fakes::NumberedItems("", 50), 0};
    fakes::FakeComboBox 组合框_开关波特率{{"9600", "19200", "38400", "57600", "115200"}, 0};
    std::array<fakes::FakeComboBox, wall_switch::kKeyCount> modules;  // 模块地址1 .. 8
    std::array<fakes::FakeComboBox, wall_switch::kKeyCount> channels; // 模块通道1 .. 8
    fakes::FakePcomm pcomm;
    serial::PortState port;
    serial::PortWriter writer{pcomm, port};
    // Must stay the last member: Controls() reads the boxes, and writer must already be bound to
    // pcomm and port.
    wall_switch::SwitchConfigurator configurator{Controls(), writer};
};

} // namespace switch_test
