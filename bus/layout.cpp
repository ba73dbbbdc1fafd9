#include "bus/layout.h"

#include "frame/crc16.h"

#include <algorithm>

namespace bus {
namespace {

constexpr std::size_t kShortestFrame = 5; // an exception response
constexpr std::size_t kFixedLength = 8;   // requests of 1 to 6, responses of 15 and 16
constexpr std::size_t kWriteHeader = 7;   // addr, function, first (2), count (2), byte count
constexpr std::size_t kCommandHeader = 4; // addr, head (2), code
constexpr std::size_t kCrcLength = 2;

std::uint16_t WordAt(std::span<const Byte> bytes, std::size_t i) {
    return static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]);
}

Shape Sized(Layout layout, std::size_t length, std::size_t have) {
    return {layout, have >= length ? Fit::Whole : Fit::Partial, length};
}

bool IsBitRead(Byte function) {
    return function == function::kReadCoils || function == function::kReadDiscreteInputs;
}

// addr fn n data(n) crc; n counts whole bytes of bits, or two bytes per register.
std::optional<Shape> ReadResponseShape(std::span<const Byte> bytes) {
    if (bytes.size() < 3) {
        return Shape{Layout::ReadResponse, Fit::Partial, 3 + 1 + kCrcLength};
    }
    const std::size_t n = bytes[2];
    const bool fits = IsBitRead(bytes[1]) ? n >= 1 : n >= 2 && n % 2 == 0;
    if (!fits || n > kMaxReadBytes) {
        return std::nullopt;
    }
    return Sized(Layout::ReadResponse, 3 + n + kCrcLength, bytes.size());
}

// Data bytes of a function 15 or 16 write of `count` coils or registers.
std::size_t DataBytes(Layout layout, std::size_t count) {
    return layout == Layout::CoilWrite ? (count + 7) / 8 : 2 * count;
}

// addr fn first count n data(n) crc, where n follows from the count.
std::optional<Shape> MultipleWriteShape(std::span<const Byte> bytes, Layout layout) {
    if (bytes.size() < kWriteHeader - 1) {
        return Shape{layout, Fit::Partial, kWriteHeader + DataBytes(layout, 1) + kCrcLength};
    }
    const std::size_t count = WordAt(bytes, 4);
    const std::size_t max_count = layout == Layout::CoilWrite ? kMaxCoils : kMaxRegisters;
    if (count == 0 || count > max_count) {
        return std::nullopt;
    }
    const std::size_t n = DataBytes(layout, count);
    if (bytes.size() >= kWriteHeader && bytes[6] != n) {
        return std::nullopt;
    }
    return Sized(layout, kWriteHeader + n + kCrcLength, bytes.size());
}

void AddCommandShapes(std::span<const Byte> bytes, Head head, Shapes& shapes) {
    const frame::CommandHead h = HeadBytes(head);
    if (bytes.size() >= 3 && bytes[2] != h.second) {
        return;
    }
    if (bytes.size() < kCommandHeader) {
        shapes.Add({Layout::Command, Fit::Partial, kCommandHeader + 1 + 2 + kCrcLength});
        return;
    }
    for (const CommandLayout& layout : kCommandLayouts) {
        if (layout.head != head || layout.code != bytes[3]) {
            continue;
        }
        const std::size_t trailer = kCommandHeader + layout.payload;
        const bool refuted =
            (bytes.size() > trailer && bytes[trailer] != frame::HighByte(frame::kTrailerWord)) ||
            (bytes.size() > trailer + 1 &&
             bytes[trailer + 1] != frame::LowByte(frame::kTrailerWord));
        if (!refuted) {
            shapes.Add(Sized(Layout::Command, trailer + 2 + kCrcLength, bytes.size()));
        }
    }
}

bool IsExceptionFunction(Byte b) {
    if ((b & function::kExceptionBit) == 0) {
        return false;
    }
    const Byte f = b & static_cast<Byte>(~function::kExceptionBit);
    return (f >= function::kReadCoils && f <= function::kWriteSingleRegister) ||
           f == function::kWriteMultipleCoils || f == function::kWriteMultipleRegisters;
}

Message Read(Layout layout, std::span<const Byte> f) {
    const std::size_t end = f.size() - kCrcLength;
    switch (layout) {
    case Layout::ReadRequest:
        return ReadRequest{f[0], f[1], WordAt(f, 2), WordAt(f, 4)};
    case Layout::ReadResponse:
        return ReadResponse{f[0], f[1], std::vector<Byte>(f.begin() + 3, f.begin() + end)};
    case Layout::SingleWrite:
        return SingleWrite{f[0], f[1], WordAt(f, 2), WordAt(f, 4)};
    case Layout::CoilWrite:
        return CoilWrite{f[0], WordAt(f, 2), WordAt(f, 4),
                         std::vector<Byte>(f.begin() + kWriteHeader, f.begin() + end)};
    case Layout::RegisterWrite: {
        RegisterWrite write{f[0], WordAt(f, 2), {}};
        for (std::size_t i = kWriteHeader; i < end; i += 2) {
            write.values.push_back(WordAt(f, i));
        }
        return write;
    }
    case Layout::WriteResponse:
        return WriteResponse{f[0], f[1], WordAt(f, 2), WordAt(f, 4)};
    case Layout::Exception:
        return Exception{f[0], static_cast<Byte>(f[1] & ~function::kExceptionBit), f[2]};
    case Layout::Command:
    case Layout::Unknown:
        break;
    }
    const Head head = f[1] == frame::kRelayHead.first ? Head::Relay : Head::Switch;
    return Command{f[0], head, f[3],
                   std::vector<Byte>(f.begin() + kCommandHeader, f.begin() + end - 2)};
}

} // namespace

void Shapes::Add(const Shape& shape) {
    // Stable by length, so requests, added first, stay ahead of responses of the same length.
    auto* at = std::upper_bound(shapes_.begin(), shapes_.begin() + count_, shape,
                                [](const Shape& a, const Shape& b) { return a.length < b.length; });
    std::move_backward(at, shapes_.begin() + count_, shapes_.begin() + count_ + 1);
    *at = shape;
    ++count_;
}

Shapes MatchShapes(std::span<const Byte> bytes) {
    Shapes shapes;
    if (bytes.empty()) {
        return shapes;
    }
    if (bytes.size() < 2) {
        shapes.Add({Layout::Unknown, Fit::Partial, kShortestFrame});
        return shapes;
    }
    const Byte fn = bytes[1];
    const std::size_t have = bytes.size();
    switch (fn) {
    case function::kReadCoils:
    case function::kReadDiscreteInputs:
    case function::kReadHoldingRegisters:
    case function::kReadInputRegisters:
        shapes.Add(Sized(Layout::ReadRequest, kFixedLength, have));
        if (const auto response = ReadResponseShape(bytes)) {
            shapes.Add(*response);
        }
        break;
    case function::kWriteSingleCoil:
    case function::kWriteSingleRegister:
        shapes.Add(Sized(Layout::SingleWrite, kFixedLength, have));
        break;
    case function::kWriteMultipleCoils:
        if (const auto request = MultipleWriteShape(bytes, Layout::CoilWrite)) {
            shapes.Add(*request);
        }
        shapes.Add(Sized(Layout::WriteResponse, kFixedLength, have));
        break;
    case function::kWriteMultipleRegisters:
        if (const auto request = MultipleWriteShape(bytes, Layout::RegisterWrite)) {
            shapes.Add(*request);
        }
        shapes.Add(Sized(Layout::WriteResponse, kFixedLength, have));
        break;
    default:
        if (fn == frame::kRelayHead.first) {
            AddCommandShapes(bytes, Head::Relay, shapes);
        } else if (fn == frame::kSwitchHead.first) {
            AddCommandShapes(bytes, Head::Switch, shapes);
        } else if (IsExceptionFunction(fn)) {
            shapes.Add(Sized(Layout::Exception, kShortestFrame, have));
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
    return frame[n] == frame::LowByte(crc) && frame[n + 1] == frame::HighByte(crc);
}

std::vector<Message> Readings(std::span<const Byte> frame) {
    std::vector<Message> readings;
    if (!CrcHolds(frame)) {
        return readings;
    }
    for (const Shape& shape : MatchShapes(frame)) {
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
    return std::move(readings.front());
}

std::optional<Message> ParseIgnoringCrc(std::span<const Byte> frame) {
    for (const Shape& shape : MatchShapes(frame)) {
        if (shape.fit == Fit::Whole && shape.length == frame.size()) {
            return Read(shape.layout, frame);
        }
    }
    return std::nullopt;
}

} // namespace bus
