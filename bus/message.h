#pragma once
// The frames that travel on the line, taken apart into their fields. Every frame starts with the
// address (0 reaches every device) and ends with the CRC-16/MODBUS, low byte first.
//
// These tables, and those of bus/words.cpp, are a second reading of the protocol, written apart
// from relay/ and switch/ on purpose: tests decode with them what the console sends, so a fault
// in one is caught by the other. Do not share them with the console's handlers.
//
// Standard Modbus RTU, what a controller on the same bus would send and be answered:
//
//   function 1-4   read request    addr fn first(hi lo) count(hi lo) crc           8 bytes
//                  read response   addr fn n data(n) crc                           5 + n
//   function 5, 6  write single    addr fn target(hi lo) value(hi lo) crc          8 (echoed)
//   function 15    write coils     addr 0F first count n states(n) crc             9 + n
//   function 16    write registers addr 10 first count 2*count values(hi lo)... crc  9 + 2*count
//   function 15/16 write response  addr fn first count crc                         8
//   exception      addr fn+0x80 code crc                                           5
//
// The devices' own commands, answered by an echo of the frame, except Read Settings:
//
//   command        addr head(2) code payload 00 C9 crc
//                  relay head FD DF: 01 set module-id (1 byte), 02 power-on status (2),
//                                    03 set baud (1), 04 set input (1)
//                  switch head FE EF: 01 set ID (1), 02 write settings (16), 03 set baud (1),
//                                     04 clear (1), 05 read settings (1), 06 setup mode (1);
//                                     05 with the 16-byte key map is Read Settings' answer
//
// The relay module's control, scene and trigger frames are function 16 writes of particular
// registers; bus/words.h names them.

#include "frame/frame.h"

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace bus {

using frame::Byte;
using frame::Frame;

namespace function {
constexpr Byte kReadCoils = 0x01;
constexpr Byte kReadDiscreteInputs = 0x02;
constexpr Byte kReadHoldingRegisters = 0x03;
constexpr Byte kReadInputRegisters = 0x04;
constexpr Byte kWriteSingleCoil = 0x05;
constexpr Byte kWriteSingleRegister = 0x06;
constexpr Byte kWriteMultipleCoils = 0x0F;
constexpr Byte kWriteMultipleRegisters = 0x10;
// Set in the function byte of an exception response.
constexpr Byte kExceptionBit = 0x80;
} // namespace function

constexpr Byte kMaxDeviceAddress = 247;    // a device's own address; 0 reaches every one
constexpr std::size_t kMaxRegisters = 123; // in one function 16 write
constexpr std::size_t kMaxCoils = 1968;    // in one function 15 write
constexpr std::size_t kMaxReadBytes = 250; // data bytes of one read response

// Functions 1 to 4: `count` coils, inputs or registers from `first`.
struct ReadRequest {
    Byte address = 0;
    Byte function = 0;
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    bool operator==(const ReadRequest&) const = default;
};

// Functions 1 to 4: the bits (1, 2: lowest first, packed into bytes) or register values (3, 4:
// high byte first) read.
struct ReadResponse {
    Byte address = 0;
    Byte function = 0;
    std::vector<Byte> data;
    bool operator==(const ReadResponse&) const = default;
};

// Functions 5 and 6: one coil (FF00 on, 0000 off) or one register; the answer is the same frame.
struct SingleWrite {
    Byte address = 0;
    Byte function = 0;
    std::uint16_t target = 0;
    std::uint16_t value = 0;
    bool operator==(const SingleWrite&) const = default;
};

// Function 15: `count` coils from `first`, their states packed lowest first.
struct CoilWrite {
    Byte address = 0;
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    std::vector<Byte> states;
    bool operator==(const CoilWrite&) const = default;
};

// Function 16: `values` into consecutive registers from `first`.
struct RegisterWrite {
    Byte address = 0;
    std::uint16_t first = 0;
    std::vector<std::uint16_t> values;
    bool operator==(const RegisterWrite&) const = default;
};

// The answer to function 15 or 16: what was written.
struct WriteResponse {
    Byte address = 0;
    Byte function = 0;
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    bool operator==(const WriteResponse&) const = default;
};

// A device refused a request of `function` (without the exception bit) with `code`.
struct Exception {
    Byte address = 0;
    Byte function = 0;
    Byte code = 0;
    bool operator==(const Exception&) const = default;
};

enum class Head { Relay, Switch };

namespace relay_code {
constexpr Byte kSetModuleId = 0x01;
constexpr Byte kPowerOnStatus = 0x02;
constexpr Byte kSetBaud = 0x03;
constexpr Byte kSetInput = 0x04;
} // namespace relay_code

namespace switch_code {
constexpr Byte kSetId = 0x01;
constexpr Byte kWriteSettings = 0x02;
constexpr Byte kSetBaud = 0x03;
constexpr Byte kClear = 0x04;
constexpr Byte kReadSettings = 0x05;
constexpr Byte kSetupMode = 0x06;
} // namespace switch_code

constexpr std::size_t kKeyMapSize = 16; // module and channel of keys 1..8

// A device's own command, or the switch's answer to Read Settings. The 00 C9 word before the
// CRC is implied.
struct Command {
    Byte address = 0;
    Head head = Head::Relay;
    Byte code = 0;
    std::vector<Byte> payload;
    bool operator==(const Command&) const = default;
};

using Message = std::variant<ReadRequest, ReadResponse, SingleWrite, CoilWrite, RegisterWrite,
                             WriteResponse, Exception, Command>;

frame::CommandHead HeadBytes(Head head);

Byte AddressOf(const Message& message);

// The bytes of a message, CRC included.
Frame Encode(const Message& message);

} // namespace bus
