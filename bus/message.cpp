/*
 * Turns each Message alternative back into its bytes. Start lays out address and function, room
 * for the fields and two bytes for the CRC; each EncodeOne fills the fields with big-endian words
 * and passes the frame through Sealed, while device commands go to frame::CommandFrame. Encode and
 * AddressOf dispatch with std::visit, so each of the eight alternatives needs an EncodeOne
 * overload and an address member.
 */
#include "bus/message.h"

namespace bus {
namespace {

// Address, function, then the fields: a frame of `fields` bytes plus the CRC.
Frame Start(Byte address, Byte function, std::size_t fields) {
    // A read request's 4 field bytes make 2 + 4 + 2 = 8 bytes; the fields start zeroed.
    Frame f(2 + fields + 2, 0);
    f[0] = address;
    f[1] = function;
    return f;
}

Frame Sealed(Frame f) {
    frame::SealFrame(f);
    return f;
}

Frame EncodeOne(const ReadRequest& m) {
    Frame f = Start(m.address, m.function, 4);
    frame::PutWord(f, 2, m.first);
    frame::PutWord(f, 4, m.count);
    return Sealed(std::move(f));
}

Frame EncodeOne(const ReadResponse& m) {
    Frame f = Start(m.address, m.function, 1 + m.data.size());
    // The byte count is the data size, giving 5 + n bytes.
    f[2] = static_cast<Byte>(m.data.size());
    std::copy(m.data.begin(), m.data.end(), f.begin() + 3);
    return Sealed(std::move(f));
}

Frame EncodeOne(const SingleWrite& m) {
    Frame f = Start(m.address, m.function, 4);
    frame::PutWord(f, 2, m.target);
    frame::PutWord(f, 4, m.value);
    return Sealed(std::move(f));
}

Frame EncodeOne(const CoilWrite& m) {
    // Count and byte count are written as given; the frame reads back as a CoilWrite only when
    // states holds (count + 7) / 8 bytes.
    Frame f = Start(m.address, function::kWriteMultipleCoils, 5 + m.states.size());
    frame::PutWord(f, 2, m.first);
    frame::PutWord(f, 4, m.count);
    f[6] = static_cast<Byte>(m.states.size());
    std::copy(m.states.begin(), m.states.end(), f.begin() + 7);
    return Sealed(std::move(f));
}

Frame EncodeOne(const RegisterWrite& m) {
    const std::size_t count = m.values.size();
    Frame f = Start(m.address, function::kWriteMultipleRegisters, 5 + 2 * count);
    frame::PutWord(f, 2, m.first);
    // Quantity and byte count both follow from values: three values make a 15-byte frame.
    frame::PutWord(f, 4, static_cast<std::uint32_t>(count));
    f[6] = static_cast<Byte>(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        frame::PutWord(f, 7 + 2 * i, m.values[i]);
    }
    return Sealed(std::move(f));
}

Frame EncodeOne(const WriteResponse& m) {
    Frame f = Start(m.address, m.function, 4);
    frame::PutWord(f, 2, m.first);
    frame::PutWord(f, 4, m.count);
    return Sealed(std::move(f));
}

Frame EncodeOne(const Exception& m) {
    // The exception bit is set here; the Exception holds the plain function.
    Frame f = Start(m.address, static_cast<Byte>(m.function | function::kExceptionBit), 1);
    f[2] = m.code;
    return Sealed(std::move(f));
}

Frame EncodeOne(const Command& m) {
    // The payload carries no 00 C9 trailer; CommandFrame is handed the head's two bytes from
    // HeadBytes.
    return frame::CommandFrame(m.address, HeadBytes(m.head), m.code, m.payload);
}

} // namespace

frame::CommandHead HeadBytes(Head head) {
    return head == Head::Relay ? frame::kRelayHead : frame::kSwitchHead;
}

Byte AddressOf(const Message& message) {
    return std::visit([](const auto& m) { return m.address; }, message);
}

Frame Encode(const Message& message) {
    return std::visit([](const auto& m) { return EncodeOne(m); }, message);
}

} // namespace bus
