/*
 * Matches the start of a byte run against the protocol's layouts, and reads a run that holds
 * exactly one frame into a Message. MatchShapes looks at the function byte (or the first command
 * head byte) and asks a helper per layout for its candidate shape, which Shapes keeps sorted by
 * length. A helper answers Partial while the bytes that settle or refute the length have not
 * arrived, and adds nothing once a byte that is present contradicts it. CrcHolds decides between
 * candidates, and Readings, Parse and ParseIgnoringCrc call Read on each Whole shape whose length
 * equals the run's.
 */
#include "bus/layout.h"

#include "frame/crc16.h"

#include <algorithm>

namespace bus {
namespace {

// Where the fields of a frame lie, in the protocol's words. Every frame starts with the address
// and the function (or the first byte of a command head) and ends with the CRC.
constexpr std::size_t kFunctionAt = 1;
constexpr std::size_t kCrcLength = 2;
// An exception response: address, function with its top bit set, exception code, CRC.
constexpr std::size_t kExceptionLength = 5;
// Read requests (1 to 4), single writes (5, 6) and the responses to multiple writes (15, 16):
// address, function, starting address, quantity or value, CRC.
constexpr std::size_t kStartAndQuantityLength = 8;
// A read response: address, function, byte count, that many data bytes, CRC.
constexpr std::size_t kReadByteCountAt = 2;
constexpr std::size_t kReadDataAt = 3;
// A multiple write (15, 16): address, function, starting address, quantity, byte count, data.
constexpr std::size_t kQuantityAt = 4;
constexpr std::size_t kWriteByteCountAt = 6;
constexpr std::size_t kWriteDataAt = 7;
// A device command: address, command head (2), command code, payload, 00 C9, CRC.
constexpr std::size_t kHeadSecondAt = 2;
constexpr std::size_t kCodeAt = 3;
constexpr std::size_t kPayloadAt = 4;

// Big-endian: the byte at i is the high byte, so 12 34 reads 0x1234; callers make sure i + 1 is in
// range.
std::uint16_t WordAt(std::span<const Byte> bytes, std::size_t i) {
    return static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
}

// A layout of `length` bytes, whole when `have` bytes are there.
Shape OfLength(Layout layout, std::size_t length, std::size_t have) {
    // A read request with 5 of its 8 bytes present is Partial with length 8; with 8 or more it is
    // Whole.
    return {layout, have >= length ? Fit::Whole : Fit::Partial, length};
}

bool IsBitRead(Byte function) {
    return function == function::kReadCoils || function == function::kReadDiscreteInputs;
}

// The byte count holds whole bytes of bits (at least one), or two bytes per register.
std::optional<Shape> ReadResponseShape(std::span<const Byte> bytes) {
    // The byte count has not arrived, so the length is open; 6 is the least a read response can
    // be, one data byte of bits.
    if (bytes.size() <= kReadByteCountAt) {
        return Shape{Layout::ReadResponse, Fit::Partial, kReadDataAt + 1 + kCrcLength};
    }
    const std::size_t byte_count = bytes[kReadByteCountAt];
    const bool fits =
        IsBitRead(bytes[kFunctionAt]) ? byte_count >= 1 : byte_count >= 2 && byte_count % 2 == 0;
    // A count that breaks the rule, such as an odd 3 for function 3, rules the layout out instead
    // of leaving it Partial.
    if (!fits || byte_count > kMaxReadBytes) {
        return std::nullopt;
    }
    // 5 + n bytes: reading two registers gives n = 4 and a 9-byte frame.
    return OfLength(Layout::ReadResponse, kReadDataAt + byte_count + kCrcLength, bytes.size());
}

// The byte count of a function 15 or 16 write of `quantity` coils or registers.
std::size_t ByteCountOf(Layout layout, std::size_t quantity) {
    // Coils pack eight to a byte, rounded up, so 10 coils take 2 bytes; registers take 2 bytes
    // each.
    return layout == Layout::CoilWrite ? (quantity + 7) / 8 : 2 * quantity;
}

// The byte count follows from the quantity, and must say so.
std::optional<Shape> MultipleWriteShape(std::span<const Byte> bytes, Layout layout) {
    // The quantity word lies at bytes 4 and 5, so it is known only once six bytes are here; until
    // then the least length assumes one item: 10 bytes for function 15, 11 for 16.
    if (bytes.size() < kWriteByteCountAt) {
        return Shape{layout, Fit::Partial, kWriteDataAt + ByteCountOf(layout, 1) + kCrcLength};
    }
    const std::size_t quantity = WordAt(bytes, kQuantityAt);
    const std::size_t max_quantity = layout == Layout::CoilWrite ? kMaxCoils : kMaxRegisters;
    if (quantity == 0 || quantity > max_quantity) {
        return std::nullopt;
    }
    const std::size_t byte_count = ByteCountOf(layout, quantity);
    // The byte count is checked only once it is present; 3 registers need a count of 6 and make a
    // 15-byte frame.
    if (bytes.size() > kWriteByteCountAt && bytes[kWriteByteCountAt] != byte_count) {
        return std::nullopt;
    }
    return OfLength(layout, kWriteDataAt + byte_count + kCrcLength, bytes.size());
}

void AddCommandShapes(std::span<const Byte> bytes, Head head, Shapes& shapes) {
    const frame::CommandHead h = HeadBytes(head);
    // MatchShapes has already matched the first head byte; a second byte that differs means no
    // command starts here.
    if (bytes.size() > kHeadSecondAt && bytes[kHeadSecondAt] != h.second) {
        return;
    }
    if (bytes.size() <= kCodeAt) {
        // Without the code, the least is 9 bytes: a command with a one-byte payload.
        shapes.Add({Layout::Command, Fit::Partial, kPayloadAt + 1 + 2 + kCrcLength});
        return;
    }
    // Each table entry with this head and code adds a shape, so the switch's code 05 yields two, 9
    // and 24 bytes long.
    for (const CommandLayout& layout : kCommandLayouts) {
        if (layout.head != head || layout.code != bytes[kCodeAt]) {
            continue;
        }
        const std::size_t trailer = kPayloadAt + layout.payload;
        // Only trailer bytes already present can refute a layout; while they are missing the shape
        // stays, as Partial.
        const bool refuted =
            (bytes.size() > trailer && bytes[trailer] != frame::HighByte(frame::kTrailerWord)) ||
            (bytes.size() > trailer + 1 &&
             bytes[trailer + 1] != frame::LowByte(frame::kTrailerWord));
        if (!refuted) {
            shapes.Add(OfLength(Layout::Command, trailer + 2 + kCrcLength, bytes.size()));
        }
    }
}

bool IsExceptionFunction(Byte b) {
    if ((b & function::kExceptionBit) == 0) {
        return false;
    }
    // Only the functions this file reads can be refused: 0x83 counts, 0x87 does not.
    const Byte f = b & static_cast<Byte>(~function::kExceptionBit);
    return (f >= function::kReadCoils && f <= function::kWriteSingleRegister) ||
           f == function::kWriteMultipleCoils || f == function::kWriteMultipleRegisters;
}

Message Read(Layout layout, std::span<const Byte> f) {
    // end is where the CRC starts; every data and payload range stops there.
    const std::size_t end = f.size() - kCrcLength;
    switch (layout) {
    case Layout::ReadRequest:
        return ReadRequest{f[0], f[1], WordAt(f, 2), WordAt(f, 4)};
    case Layout::ReadResponse:
        return ReadResponse{f[0], f[1],
                            std::vector<Byte>(f.begin() + kReadDataAt, f.begin() + end)};
    case Layout::SingleWrite:
        return SingleWrite{f[0], f[1], WordAt(f, 2), WordAt(f, 4)};
    case Layout::CoilWrite:
        return CoilWrite{f[0], WordAt(f, 2), WordAt(f, kQuantityAt),
                         std::vector<Byte>(f.begin() + kWriteDataAt, f.begin() + end)};
    case Layout::RegisterWrite: {
        // The quantity field is not stored: MatchShapes has tied it to the byte count, so
        // values.size() carries it.
        RegisterWrite write{f[0], WordAt(f, 2), {}};
        for (std::size_t i = kWriteDataAt; i < end; i += 2) {
            write.values.push_back(WordAt(f, i));
        }
        return write;
    }
    case Layout::WriteResponse:
        return WriteResponse{f[0], f[1], WordAt(f, 2), WordAt(f, 4)};
    case Layout::Exception:
        // The exception bit is cleared here and set again by Encode.
        return Exception{f[0], static_cast<Byte>(f[1] & ~function::kExceptionBit), f[2]};
    case Layout::Command:
    case Layout::Unknown:
        break;
    }
    // Command has no case of its own and arrives here; the first head byte tells relay from
    // switch, and the two trailer bytes before the CRC are left out of the payload.
    const Head head = f[1] == frame::kRelayHead.first ? Head::Relay : Head::Switch;
    return Command{f[0], head, f[kCodeAt],
                   std::vector<Byte>(f.begin() + kPayloadAt, f.begin() + end - 2)};
}

} // namespace

void Shapes::Add(const Shape& shape) {
    // Stable by length, so requests, added first, stay ahead of responses of the same length.
    auto* at = std::upper_bound(shapes_.begin(), shapes_.begin() + count_, shape,
                                [](const Shape& a, const Shape& b) { return a.length < b.length; });
    // Opens a slot by shifting the longer shapes one place right; Add relies on at most kMax = 2
    // shapes per run, and each path of MatchShapes stays within that.
    std::move_backward(at, shapes_.begin() + count_, shapes_.begin() + count_ + 1);
    *at = shape;
    ++count_;
}

Shapes MatchShapes(std::span<const Byte> bytes) {
    Shapes shapes;
    if (bytes.empty()) {
        return shapes;
    }
    // With one byte there is no function yet, so any layout may start here; 5, the exception's
    // length, is the shortest frame.
    if (bytes.size() < 2) {
        shapes.Add({Layout::Unknown, Fit::Partial, kExceptionLength});
        return shapes;
    }
    const Byte fn = bytes[kFunctionAt];
    const std::size_t have = bytes.size();
    switch (fn) {
    case function::kReadCoils:
    case function::kReadDiscreteInputs:
    case function::kReadHoldingRegisters:
    case function::kReadInputRegisters:
        // The request is added first so it stays ahead of an equally long response, as with an
        // 8-byte bit read whose byte count is 3.
        shapes.Add(OfLength(Layout::ReadRequest, kStartAndQuantityLength, have));
        if (const auto response = ReadResponseShape(bytes)) {
            shapes.Add(*response);
        }
        break;
    case function::kWriteSingleCoil:
    case function::kWriteSingleRegister:
        shapes.Add(OfLength(Layout::SingleWrite, kStartAndQuantityLength, have));
        break;
    case function::kWriteMultipleCoils:
        if (const auto request = MultipleWriteShape(bytes, Layout::CoilWrite)) {
            shapes.Add(*request);
        }
        // The 8-byte response is added even when the request shape was ruled out.
        shapes.Add(OfLength(Layout::WriteResponse, kStartAndQuantityLength, have));
        break;
    case function::kWriteMultipleRegisters:
        if (const auto request = MultipleWriteShape(bytes, Layout::RegisterWrite)) {
            shapes.Add(*request);
        }
        shapes.Add(OfLength(Layout::WriteResponse, kStartAndQuantityLength, have));
        break;
    // Any other function byte may only be a command head or an exception; otherwise no shape is
    // added and the decoder drops the byte.
    default:
        if (fn == frame::kRelayHead.first) {
            AddCommandShapes(bytes, Head::Relay, shapes);
        } else if (fn == frame::kSwitchHead.first) {
            AddCommandShapes(bytes, Head::Switch, shapes);
        } else if (IsExceptionFunction(fn)) {
            shapes.Add(OfLength(Layout::Exception, kExceptionLength, have));
        }
        break;
    }
    return shapes;
}

bool CrcHolds(std::span<const Byte> frame) {
    if (frame.size() < kCrcLength) {
        return false;
    }
    const std::size_t n = frame.size() - kCrcLength;
    const std::uint16_t crc = frame::Crc16(frame, n);
    // The CRC is stored low byte first.
    return frame[n] == frame::LowByte(crc) && frame[n + 1] == frame::HighByte(crc);
}

std::vector<Message> Readings(std::span<const Byte> frame) {
    std::vector<Message> readings;
    if (!CrcHolds(frame)) {
        return readings;
    }
    for (const Shape& shape : MatchShapes(frame)) {
        // Only a shape of exactly the run's length counts; an 8-byte function 1 run with byte
        // count 3 gives two readings, the request first.
        if (shape.fit == Fit::Whole && shape.length == frame.size()) {
            readings.push_back(Read(shape.layout, frame));
        }
    }
    return readings;
}

std::optional<Message> Parse(std::span<const Byte> frame) {
    auto readings = Readings(frame);
    if (readings.empty()) {
        return std::nullopt;
    }
    // The decoder calls this only on runs whose shape and CRC it has already checked, so it always
    // gets a message there.
    return std::move(readings.front());
}

std::optional<Message> ParseIgnoringCrc(std::span<const Byte> frame) {
    // For the tied 8-byte bit read this returns the request reading.
    for (const Shape& shape : MatchShapes(frame)) {
        if (shape.fit == Fit::Whole && shape.length == frame.size()) {
            return Read(shape.layout, frame);
        }
    }
    return std::nullopt;
}

} // namespace bus
