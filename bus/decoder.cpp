#include "bus/decoder.h"

#include "bus/layout.h"

#include <algorithm>
#include <optional>

namespace bus {
namespace {

// Dropped bytes that may still become frames with bad CRCs are kept up to this many times the
// limit on unknown ones, then decided as they stand.
constexpr std::size_t kKeptPerDropped = 64;

// The shortest start that counts as an incomplete frame rather than noise: enough to name the
// layout (address, function and first register, or address, head and code).
constexpr std::size_t kMinIncomplete = 4;

// The length of the frame at the start of `bytes`: the shortest layout whose CRC holds. 0 when
// there is none; nullopt while a layout still waits for bytes that may yet come.
std::optional<std::size_t> FrameLength(std::span<const Byte> bytes, bool final) {
    for (const Shape& shape : MatchShapes(bytes)) {
        if (shape.fit == Fit::Partial) {
            if (final) {
                continue;
            }
            return std::nullopt;
        }
        if (CrcHolds(bytes.first(shape.length))) {
            return shape.length;
        }
    }
    return 0;
}

bool AnyPartial(const Shapes& shapes) {
    return std::any_of(shapes.begin(), shapes.end(),
                       [](const Shape& shape) { return shape.fit == Fit::Partial; });
}

void AddUnknown(std::vector<DecoderEvent>& out, std::span<const Byte> bytes) {
    if (bytes.empty()) {
        return;
    }
    out.push_back(Dropped{Fault::Unknown, Frame(bytes.begin(), bytes.end())});
}

} // namespace

std::vector<DecoderEvent> Decoder::Feed(std::span<const Byte> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    std::vector<DecoderEvent> out;
    Scan(false, out);
    return out;
}

std::vector<DecoderEvent> Decoder::Flush() {
    std::vector<DecoderEvent> out;
    Scan(true, out);
    return out;
}

void Decoder::Scan(bool final, std::vector<DecoderEvent>& out) {
    while (pos_ < buffer_.size()) {
        const std::span<const Byte> rest(buffer_.data() + pos_, buffer_.size() - pos_);
        const auto length = FrameLength(rest, final);
        if (!length) {
            break;
        }
        if (*length > 0) {
            ReportDropped(out);
            const std::span<const Byte> bytes = rest.first(*length);
            out.push_back(Decoded{*Parse(bytes), Frame(bytes.begin(), bytes.end())});
            pos_ += *length;
            continue;
        }
        dropped_.push_back(rest.front());
        ++pos_;
        if (dropped_.size() >= report_at_) {
            ReportSettled(out);
        }
    }
    if (final) {
        ReportDropped(out);
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
}

// Reports the start of the dropped bytes that no byte to come can turn into a piece of a frame.
// A piece that names a frame is part of a chain of layouts reaching the end of the dropped bytes
// (ReportDropped), so a position may yet be one only if a chain of whole layouts leads from it to
// the end, or to a layout still waiting for bytes. Everything before the first such position
// stays unknown whatever follows.
void Decoder::ReportSettled(std::vector<DecoderEvent>& out) {
    const std::span<const Byte> bytes(dropped_);
    const std::size_t n = bytes.size();
    std::vector<bool> open(n + 1, false);
    open[n] = true;
    std::size_t first_open = n;
    for (std::size_t at = n; at-- > 0;) {
        for (const Shape& shape : MatchShapes(bytes.subspan(at))) {
            if (shape.fit == Fit::Partial || open[at + shape.length]) {
                open[at] = true;
                first_open = at;
                break;
            }
        }
    }
    AddUnknown(out, bytes.first(first_open));
    dropped_.erase(dropped_.begin(), dropped_.begin() + static_cast<std::ptrdiff_t>(first_open));
    if (dropped_.size() >= kKeptPerDropped * max_dropped_) {
        ReportDropped(out);
    }
    report_at_ = dropped_.size() + max_dropped_;
}

// Cuts the dropped bytes into pieces. A frame on the line runs up to the next one, so the pieces
// that name a frame reach to the end of the dropped bytes: from the earliest place where the rest
// is a chain of layouts that fit whole, perhaps closed by the start of one that ends too soon.
// Whole ones are frames with a bad CRC (none of them starts a frame whose CRC holds, or it would
// not have been dropped); where two fit, the longer is taken. Everything before that place is
// unknown, so noise that merely holds a function byte here and there stays one piece.
void Decoder::ReportDropped(std::vector<DecoderEvent>& out) {
    const std::span<const Byte> bytes(dropped_);
    const std::size_t n = bytes.size();
    struct Piece {
        std::size_t length = 0; // 0: no chain to the end starts here
        Fault fault = Fault::Unknown;
    };
    std::vector<Piece> pieces(n + 1);
    const auto chained = [&](std::size_t at) { return at == n || pieces[at].length > 0; };
    for (std::size_t at = n; at-- > 0;) {
        const Shapes shapes = MatchShapes(bytes.subspan(at));
        for (const Shape& shape : shapes) {
            if (shape.fit == Fit::Whole && chained(at + shape.length)) {
                pieces[at] = {shape.length, Fault::BadCrc};
            }
        }
        if (pieces[at].length == 0 && AnyPartial(shapes) && n - at >= kMinIncomplete) {
            pieces[at] = {n - at, Fault::Incomplete};
        }
    }
    std::size_t at = 0;
    while (!chained(at)) {
        ++at;
    }
    AddUnknown(out, bytes.first(at));
    for (; at < n; at += pieces[at].length) {
        const auto piece = bytes.subspan(at, pieces[at].length);
        out.push_back(Dropped{pieces[at].fault, Frame(piece.begin(), piece.end())});
    }
    dropped_.clear();
    report_at_ = max_dropped_;
}

} // namespace bus
