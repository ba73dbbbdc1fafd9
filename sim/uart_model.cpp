#include "sim/uart_model.h"

namespace sim {
namespace {

constexpr long long kBitsPerByte = 10;

// The line's level during bit `k` of the stream sent (the sender's bit times), idle outside it.
bool Level(std::span<const std::uint8_t> bytes, long long k) {
    if (k < 0 || k >= kBitsPerByte * static_cast<long long>(bytes.size())) {
        return true;
    }
    const long long bit = k % kBitsPerByte;
    if (bit == 0) {
        return false; // start
    }
    if (bit == kBitsPerByte - 1) {
        return true; // stop
    }
    return ((bytes[static_cast<std::size_t>(k / kBitsPerByte)] >> (bit - 1)) & 1u) != 0;
}

} // namespace

std::vector<std::uint8_t> AsReadAt(std::span<const std::uint8_t> bytes, unsigned sent_at,
                                   unsigned read_at) {
    if (sent_at == read_at || sent_at == 0 || read_at == 0) {
        return {bytes.begin(), bytes.end()};
    }
    // Times in the sender's bit times: the receiver's bit i of a byte that starts at the edge
    // before bit k is sampled during the sender's bit k + floor((2i + 1) * sent_at / (2 *
    // read_at)).
    const long long from = sent_at;
    const long long to = read_at;
    const long long end = kBitsPerByte * static_cast<long long>(bytes.size());
    const auto sampled = [&](long long k, long long i) {
        return Level(bytes, k + (2 * i + 1) * from / (2 * to));
    };
    std::vector<std::uint8_t> read;
    for (long long k = 0; k < end;) {
        if (Level(bytes, k) || !Level(bytes, k - 1)) {
            ++k; // no falling edge here
            continue;
        }
        unsigned value = 0;
        for (long long i = 1; i <= 8; ++i) {
            value |= (sampled(k, i) ? 1u : 0u) << (i - 1);
        }
        const bool framed = sampled(k, kBitsPerByte - 1);
        read.push_back(framed ? static_cast<std::uint8_t>(value) : 0);
        // Ready for the next start bit once the stop bit has been sampled.
        k += ((2 * kBitsPerByte - 1) * from + 2 * to - 1) / (2 * to);
    }
    return read;
}

} // namespace sim
