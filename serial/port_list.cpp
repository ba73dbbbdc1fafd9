/*
 * Turns port map values into COM numbers and fills the port combo box from them. Each value's data
 * up to its first zero byte is upper-cased. Only values starting with "COM" are kept.
 */
#include "serial/port_list.h"

#include "frame/text_number.h"

namespace serial {

std::string UpperCase(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

std::string PortNameOf(const PortMapValue& value) {
    // With no zero byte, find gives npos and the whole data is used.
    return UpperCase(value.data.substr(0, value.data.find('\0')));
}

bool ListComPorts(std::vector<ComPort>& list, PortMapSource& source) {
    list.clear();
    const auto values = source.ReadValues();
    if (!values) {
        return false;
    }
    for (const auto& value : *values) {
        // A name must fit the buffer with its terminating zero; data may fill it exactly.
        if (value.name.size() >= kMaxValueSize || value.data.size() > kMaxValueSize) {
            break;
        }
        const std::string text = PortNameOf(value);
        if (text.starts_with("COM")) {
            // "COM12" gives 12. The value's device text is kept for the hint.
            list.push_back({frame::TextToInt(std::string_view(text).substr(3)), value.device});
        }
    }
    return true;
}

void FillPortList(controls::ComboBox& 组合框_串口, PortMapSource& source) {
    组合框_串口.clear();
    std::vector<ComPort> ports;
    if (!ListComPorts(ports, source)) {
        return;
    }
    for (const auto& port : ports) {
        组合框_串口.addItem("COM" + std::to_string(port.number));
        if (!port.device.empty()) {
            // The item just added is the last, at count() - 1.
            组合框_串口.setItemToolTip(组合框_串口.count() - 1, port.device);
        }
    }
    // No item is selected until the user picks one.
    组合框_串口.setSelectedIndex(-1);
}

} // namespace serial
