// A UART at one rate reading bytes sent at another: what it makes of them bit by bit, and that
// a frame read at the wrong rate never reads as itself.

#include "bus/decoder.h"
#include "frame/device_baud_rates.h"
#include "sim/uart_model.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fakes::Hex;

TEST(UartModel, ReadsEachByteBitByBitAtItsOwnRate) {
    const struct {
        const char* sent;
        unsigned sent_at;
        unsigned read_at;
        std::vector<std::uint8_t> read;
    } cases[] = {
        {"01 10 00 1F", 9600, 9600, Hex("01 10 00 1F")},
        // Twice as fast: the start bit read as bit 0, each bit twice, the stop bit in time.
        {"FF", 9600, 19200, {0xFE}},
        // Half as fast: two of the sender's bits in each, the stop bit and the idle line last.
        {"00", 19200, 9600, {0xF8}},
        // The stop bit low: a framing error, handed on as 0x00.
        {"00", 9600, 19200, {0x00}},
        {"", 9600, 19200, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::AsReadAt(Hex(c.sent), c.sent_at, c.read_at), c.read)
            << c.sent << " at " << c.sent_at << " read at " << c.read_at;
    }
}

// Console frames read at any other of the devices' rates decode as no frame of their own.
TEST(UartModel, AFrameReadAtAnotherRateIsNeverItself) {
    const std::vector<std::string> frames{"01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69",
                                          "01 10 00 1F 00 03 B1 CE", "01 FE EF 05 01 00 C9 5A 93",
                                          "00 10 00 07 00 02 04 00 01 00 01 26 B5",
                                          "05 FD DF 02 00 05 00 C9 14 D1"};
    for (const char* sent_name : frame::kDeviceBaudRates) {
        for (const char* read_name : frame::kDeviceBaudRates) {
            const auto sent_at = static_cast<unsigned>(std::stoul(sent_name));
            const auto read_at = static_cast<unsigned>(std::stoul(read_name));
            if (sent_at == read_at) {
                continue;
            }
            for (const std::string& text : frames) {
                bus::Decoder decoder;
                auto events = decoder.Feed(sim::AsReadAt(Hex(text), sent_at, read_at));
                const auto rest = decoder.Flush();
                events.insert(events.end(), rest.begin(), rest.end());
                for (const bus::DecoderEvent& event : events) {
                    const auto* decoded = std::get_if<bus::Decoded>(&event);
                    EXPECT_TRUE(decoded == nullptr || decoded->bytes != Hex(text))
                        << text << " at " << sent_at << " read at " << read_at;
                }
            }
        }
    }
}

} // namespace
