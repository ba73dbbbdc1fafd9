/*
 * Supplies table-driven fixtures for the bus tests. Each KnownFrame pairs a frame's bytes, written
 * as hex text, with the message, words and role the bus code is expected to derive from them.
 * ConsoleFrames covers the console's own requests to relays and switches. AnswerAndModbusFrames
 * covers device answers and standard Modbus RTU traffic. HexOf renders bytes in the same text
 * form, so tests can compare decoded bytes with these strings.
 */
#pragma once
// Frames as they appear on the line, with the fields and the words bus/ should read from them:
// every kind of frame the console sends (the worked examples of the README's "What each button
// sends"), the answers the devices give, and standard Modbus RTU frames a controller on the same
// bus would exchange (the examples of the Modbus application protocol).

#include "bus/message.h"
#include "bus/role.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace bus_test {

// "01 FD DF": two upper-case digits a byte, single spaces between.
inline std::string HexOf(const std::vector<bus::Byte>& bytes) {
    // Each byte appends two upper-case digits and a space, and the trailing space is dropped at
    // the end, so {0x01, 0xFD} gives "01 FD " and then "01 FD".
    std::string text;
    for (const bus::Byte b : bytes) {
        // Four chars hold two digits, the space and snprintf's terminating null.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    // Without this guard, empty input would reach pop_back on an empty string, which is undefined.
    // With it, empty input returns "".
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// One table row. `hex` uses HexOf's format so tests can parse it and print it back. `message` is
// the parsed form, `words` its expected description and `role` its expected direction on the line.
struct KnownFrame {
    // A raw pointer, so it must outlive the row. Every row here points at a string literal.
    const char* name;
    std::string hex;
    bus::Message message;
    std::string words;
    bus::Role role;
};

// Test names show the frame's name, not its bytes.
inline void PrintTo(const KnownFrame& f, std::ostream* os) {
    *os << f.name;
}

// This is the shared tail of the words for keys 2 to 8 when only key 1 is set. It is used by both
// the write-settings frames and the read-settings answer. Being inline, it has one definition
// across every test file that includes this header.
inline const std::string kUnmappedKeys = "key 2 -> disabled, "
                                         "key 3 -> disabled, "
                                         "key 4 -> disabled, "
                                         "key 5 -> disabled, "
                                         "key 6 -> disabled, "
                                         "key 7 -> disabled, "
                                         "key 8 -> disabled";

// Builds a fresh vector on each call, so callers may move rows out of it.
inline std::vector<KnownFrame> ConsoleFrames() {
    using bus::Command;
    using bus::Head;
    using bus::RegisterWrite;
    using bus::Role;
    // Fourteen zero bytes, each followed by a space, so "... 02 00 00 " + zeros14 + "00 C9 ..."
    // keeps single spacing. Together with the two bytes written before it, this gives the 16
    // payload bytes of std::vector<bus::Byte>(16, 0).
    const std::string zeros14 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // In the register writes, each value is the big-endian pair after the byte count. For
    // ControlChannel16On, "00 01 80 00 00 C9" gives 0x0001, 0x8000, 0x00C9, and the count 06 is
    // three registers times two bytes. The scene triggers go to address 0. Every Command row is
    // tagged RequestOrEcho and every Modbus multiple-register write is tagged Request.
    return {
        {"ControlAllOff", "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73",
         RegisterWrite{1, 0x001F, {0x0000, 0x0000, 0x00C9}}, "control: on none, enabled none",
         Role::Request},
        {"ControlChannel16On", "03 10 00 1F 00 03 06 00 01 80 00 00 C9 04 31",
         RegisterWrite{3, 0x001F, {0x0001, 0x8000, 0x00C9}}, "control: on 16, enabled 1",
         Role::Request},
        {"SetScene", "01 10 01 90 00 04 08 01 01 FF FF 00 05 00 C9 76 3A",
         RegisterWrite{1, 0x0190, {0x0101, 0xFFFF, 0x0005, 0x00C9}},
         "set scene 1: on 1 3, enabled 1-16", Role::Request},
        {"DeleteScene", "01 10 01 90 00 04 08 02 02 00 00 00 00 00 C9 15 35",
         RegisterWrite{1, 0x0190, {0x0202, 0, 0, 0x00C9}}, "delete scene 2", Role::Request},
        {"ClearScene", "01 10 01 90 00 04 08 02 03 00 00 00 00 00 C9 05 F5",
         RegisterWrite{1, 0x0190, {0x0203, 0, 0, 0x00C9}}, "clear scene 2", Role::Request},
        {"TriggerScene1", "00 10 00 07 00 02 04 00 01 00 01 26 B5",
         RegisterWrite{0, 0x0007, {1, 1}}, "trigger scene 1", Role::Request},
        {"TriggerScene50", "00 10 00 07 00 02 04 00 32 00 01 D6 BA",
         RegisterWrite{0, 0x0007, {50, 1}}, "trigger scene 50", Role::Request},
        {"SetModuleId", "00 FD DF 01 03 00 C9 AA 94", Command{0, Head::Relay, 0x01, {3}},
         "set module-id 3", Role::RequestOrEcho},
        {"PowerOnStatus", "01 FD DF 02 00 05 00 C9 17 F0", Command{1, Head::Relay, 0x02, {0, 5}},
         "power on status: on 1 3", Role::RequestOrEcho},
        {"RelaySetBaud", "01 FD DF 03 00 00 C9 4B EC", Command{1, Head::Relay, 0x03, {0}},
         "set baud 9600 (module)", Role::RequestOrEcho},
        {"RelaySetInput", "01 FD DF 04 01 00 C9 1B 58", Command{1, Head::Relay, 0x04, {1}},
         "set input: rocker switch", Role::RequestOrEcho},
        {"EnterSettings", "01 FE EF 06 01 00 C9 5A D7", Command{1, Head::Switch, 0x06, {1}},
         "Enter Settings", Role::RequestOrEcho},
        {"ReadSettings", "01 FE EF 05 01 00 C9 5A 93", Command{1, Head::Switch, 0x05, {1}},
         "Read Settings", Role::RequestOrEcho},
        {"ClearSettings", "01 FE EF 04 00 00 C9 0A AF", Command{1, Head::Switch, 0x04, {0}},
         "Clear Settings", Role::RequestOrEcho},
        {"SetId", "00 FE EF 01 05 00 C9 0A A2", Command{0, Head::Switch, 0x01, {5}}, "Set ID 5",
         Role::RequestOrEcho},
        {"SwitchSetBaud", "01 FE EF 03 00 00 C9 0B DB", Command{1, Head::Switch, 0x03, {0}},
         "Set baud 9600 (switch)", Role::RequestOrEcho},
        {"WriteSettingsEmpty", "01 FE EF 02 00 00 " + zeros14 + "00 C9 FB 70",
         Command{1, Head::Switch, 0x02, std::vector<bus::Byte>(16, 0)},
         "Write Settings: key 1 -> disabled, " + kUnmappedKeys, Role::RequestOrEcho},
        {"WriteSettingsKey1", "01 FE EF 02 02 03 " + zeros14 + "00 C9 AA 38",
         Command{1, Head::Switch, 0x02, {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         "Write Settings: key 1 -> module 2 channel 3, " + kUnmappedKeys, Role::RequestOrEcho},
        {"ExitSetup", "01 FE EF 06 00 00 C9 0B 17", Command{1, Head::Switch, 0x06, {0}},
         "Exit Setup", Role::RequestOrEcho},
    };
}

// What the devices answer (README's simulator table), and standard Modbus RTU frames.
inline std::vector<KnownFrame> AnswerAndModbusFrames() {
    using namespace bus;
    // Same fourteen-zero filler as in ConsoleFrames, used here to build the 24-byte read-settings
    // answer.
    const std::string zeros14 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // Range words are start to start + count - 1. For ReadCoils, count 0x25 is 37, so 0x0013 runs
    // to 0x0037. For WriteCoils, 10 coils need two bytes of bits, CD 01. Exception frames carry
    // the function with its high bit set, and the message stores it cleared: 0x81 becomes 0x01 and
    // 0x86 becomes 0x06. ReadSettingsAnswer has WriteSettingsKey1's shape under code 05 and is
    // tagged Answer.
    return {
        {"ControlWritten", "01 10 00 1F 00 03 B1 CE", WriteResponse{1, 0x10, 0x001F, 3},
         "write registers response: 0x001F-0x0021 (3)", Role::Answer},
        {"SceneWritten", "01 10 01 90 00 04 C0 1B", WriteResponse{1, 0x10, 0x0190, 4},
         "write registers response: 0x0190-0x0193 (4)", Role::Answer},
        {"ReadSettingsAnswer", "01 FE EF 05 02 03 " + zeros14 + "00 C9 1F 4C",
         Command{1, Head::Switch, 0x05, {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         "Read Settings answer: key 1 -> module 2 channel 3, " + bus_test::kUnmappedKeys,
         Role::Answer},
        {"ReadCoils", "11 01 00 13 00 25 0E 84", ReadRequest{0x11, 0x01, 0x0013, 0x25},
         "read coils 0x0013-0x0037 (37)", Role::Request},
        {"ReadCoilsResponse", "11 01 05 CD 6B B2 0E 1B 45 E6",
         ReadResponse{0x11, 0x01, {0xCD, 0x6B, 0xB2, 0x0E, 0x1B}},
         "read coils response: CD 6B B2 0E 1B", Role::Answer},
        {"ReadDiscreteInputs", "11 02 00 C4 00 16 BA A9", ReadRequest{0x11, 0x02, 0x00C4, 0x16},
         "read discrete inputs 0x00C4-0x00D9 (22)", Role::Request},
        {"ReadHoldingRegisters", "11 03 00 6B 00 03 76 87", ReadRequest{0x11, 0x03, 0x006B, 3},
         "read holding registers 0x006B-0x006D (3)", Role::Request},
        {"ReadHoldingRegistersResponse", "11 03 06 02 2B 00 00 00 64 C8 BA",
         ReadResponse{0x11, 0x03, {0x02, 0x2B, 0x00, 0x00, 0x00, 0x64}},
         "read holding registers response: 0x022B 0x0000 0x0064", Role::Answer},
        {"ReadInputRegister", "11 04 00 08 00 01 B2 98", ReadRequest{0x11, 0x04, 0x0008, 1},
         "read input registers 0x0008 (1)", Role::Request},
        {"ReadInputRegisterResponse", "11 04 02 00 0A F8 F4", ReadResponse{0x11, 0x04, {0, 0x0A}},
         "read input registers response: 0x000A", Role::Answer},
        {"WriteCoil", "11 05 00 AC FF 00 4E 8B", SingleWrite{0x11, 0x05, 0x00AC, 0xFF00},
         "write coil 0x00AC: on", Role::RequestOrEcho},
        {"WriteRegister", "11 06 00 01 00 03 9A 9B", SingleWrite{0x11, 0x06, 0x0001, 0x0003},
         "write register 0x0001: 0x0003", Role::RequestOrEcho},
        {"WriteCoils", "11 0F 00 13 00 0A 02 CD 01 BF 0B",
         CoilWrite{0x11, 0x0013, 10, {0xCD, 0x01}}, "write coils 0x0013-0x001C (10): CD 01",
         Role::Request},
        {"WriteCoilsResponse", "11 0F 00 13 00 0A 26 99", WriteResponse{0x11, 0x0F, 0x0013, 10},
         "write coils response: 0x0013-0x001C (10)", Role::Answer},
        {"WriteRegisters", "11 10 00 01 00 02 04 00 0A 01 02 C6 F0",
         RegisterWrite{0x11, 0x0001, {0x000A, 0x0102}},
         "write registers 0x0001-0x0002 (2): 0x000A 0x0102", Role::Request},
        {"WriteRegistersResponse", "11 10 00 01 00 02 12 98", WriteResponse{0x11, 0x10, 1, 2},
         "write registers response: 0x0001-0x0002 (2)", Role::Answer},
        {"Exception", "0A 81 02 B0 53", Exception{0x0A, 0x01, 0x02},
         "exception to read coils: 02 illegal data address", Role::Answer},
        {"ExceptionServerBusy", "11 86 04 42 66", Exception{0x11, 0x06, 0x04},
         "exception to write register: 04 server device failure", Role::Answer},
        {"ExceptionUnknownCode", "11 83 42 C0 C4", Exception{0x11, 0x03, 0x42},
         "exception to read holding registers: 42 (unknown)", Role::Answer},
    };
}

} // namespace bus_test
