/*
 * Tests bus::Decoder, which turns bytes fed in arbitrary pieces into Decoded frames and Dropped
 * runs (bad CRC, incomplete or unknown), with Flush standing for a quiet gap on the line. The
 * tests check that known frames decode to their fields and encode back to the same bytes. They
 * also check that every chunking of a stream yields the same events, and that the decoder reports
 * noise and broken frames and then falls back into step. Long noise must read as it does for a
 * reference decoder built with room for the whole stream, and ambiguous layouts must resolve to
 * single frames. Describe turns events into text so expectations read as strings.
 */
#include "bus/decoder.h"

#include "bus/layout.h"
#include "bus/message.h"
#include "bus/role.h"
#include "bus/words.h"
#include "tests/bus/chunkings.h"
#include "tests/bus/console_frames.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using bus::Byte;
using bus::Decoder;
using bus::DecoderEvent;
using bus::Frame;
using bus_test::HexOf;
using fakes::Hex;

// "frame 01 FD ...", "bad CRC 01 FD ...", "incomplete ...", "unknown ..."
std::vector<std::string> Describe(const std::vector<DecoderEvent>& events) {
    // get_if handles Decoded, and anything else goes to std::get<Dropped>, which would throw
    // bad_variant_access if the event variant held a third kind.
    std::vector<std::string> lines;
    for (const DecoderEvent& event : events) {
        if (const auto* decoded = std::get_if<bus::Decoded>(&event)) {
            lines.push_back("frame " + HexOf(decoded->bytes));
            continue;
        }
        const auto& dropped = std::get<bus::Dropped>(event);
        // Any fault other than BadCrc and Incomplete is printed as "unknown ".
        const char* kind = dropped.fault == bus::Fault::BadCrc       ? "bad CRC "
                           : dropped.fault == bus::Fault::Incomplete ? "incomplete "
                                                                     : "unknown ";
        lines.push_back(kind + HexOf(dropped.bytes));
    }
    return lines;
}

// `more` is taken by value so that its events can be moved into `to` rather than copied.
void Append(std::vector<DecoderEvent>& to, std::vector<DecoderEvent> more) {
    for (auto& event : more) {
        to.push_back(std::move(event));
    }
}

// Feeds `bytes` in chunks of random size (1 to max_chunk), then reports a quiet gap.
std::vector<DecoderEvent> FeedInChunks(Decoder& decoder, const Frame& bytes, std::mt19937& rng,
                                       std::size_t max_chunk) {
    std::vector<DecoderEvent> events;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The min clamps the last chunk to what is left: a 9-byte frame with max_chunk 7 might go
        // as 7 then 2 even if 5 is drawn second.
        const std::size_t n = std::min(
            bytes.size() - at, std::uniform_int_distribution<std::size_t>(1, max_chunk)(rng));
        Append(events, decoder.Feed(std::span(bytes).subspan(at, n)));
        at += n;
    }
    // Flush stands for the gap after the stream, so a frame still waiting for bytes is reported
    // rather than lost.
    Append(events, decoder.Flush());
    return events;
}

class FrameDecoding : public ::testing::TestWithParam<bus_test::KnownFrame> {};

// The whole frame arrives in one Feed with no Flush, so a complete known frame must be decided at
// once, as exactly one Decoded event holding the same bytes.
TEST_P(FrameDecoding, ReadsItsFieldsWordsAndRoleAndEncodesBackToTheSameBytes) {
    const Frame bytes = Hex(GetParam().hex);
    Decoder decoder;
    const auto events = decoder.Feed(bytes);
    ASSERT_EQ(events.size(), 1u);
    const auto* decoded = std::get_if<bus::Decoded>(&events[0]);
    ASSERT_NE(decoded, nullptr) << Describe(events)[0];
    EXPECT_EQ(decoded->message, GetParam().message);
    EXPECT_EQ(decoded->bytes, bytes);
    // Encoding the decoded message must give back the input bytes, which checks parsing and
    // encoding against each other.
    EXPECT_EQ(bus::Encode(decoded->message), bytes);
    EXPECT_EQ(bus::Words(decoded->message), GetParam().words);
    EXPECT_EQ(bus::RoleOf(decoded->message), GetParam().role);
    EXPECT_FALSE(decoder.Pending());
}

// Every split from 1 to size - 1 is tried, 1 to 8 for a 9-byte frame. The first part alone must
// emit nothing and leave the decoder pending, and the rest must complete the frame.
TEST_P(FrameDecoding, WaitsForTheRestAtEveryChunkBoundary) {
    const Frame bytes = Hex(GetParam().hex);
    for (std::size_t split = 1; split < bytes.size(); ++split) {
        SCOPED_TRACE("split after byte " + std::to_string(split));
        Decoder decoder;
        EXPECT_TRUE(decoder.Feed(std::span(bytes).first(split)).empty());
        EXPECT_TRUE(decoder.Pending());
        EXPECT_EQ(Describe(decoder.Feed(std::span(bytes).subspan(split))),
                  std::vector<std::string>{"frame " + HexOf(bytes)});
    }
}

TEST_P(FrameDecoding, WithItsCrcBrokenIsReportedAsABadCrcThatStillSaysWhatItClaims) {
    Frame bytes = Hex(GetParam().hex);
    // Flipping the low bit of the last byte always changes the CRC field, so the check must fail.
    bytes.back() ^= 0x01;
    Decoder decoder;
    auto events = decoder.Feed(bytes);
    // Flush is needed because a bad CRC at the end of the stream is only decided at the gap (see
    // WrongCrcLast in kStreamCases).
    Append(events, decoder.Flush());
    EXPECT_EQ(Describe(events), std::vector<std::string>{"bad CRC " + HexOf(bytes)});
    // Even with the CRC wrong, ParseIgnoringCrc must recover the intended message, while Readings
    // must give nothing for bytes whose CRC fails.
    EXPECT_EQ(bus::ParseIgnoringCrc(bytes), GetParam().message);
    EXPECT_TRUE(bus::Readings(bytes).empty());
}

// Test names come from KnownFrame::name, so names must be unique within each suite and made of
// characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(ConsoleFrames, FrameDecoding,
                         ::testing::ValuesIn(bus_test::ConsoleFrames()),
                         [](const auto& test) { return std::string(test.param.name); });
INSTANTIATE_TEST_SUITE_P(AnswersAndModbus, FrameDecoding,
                         ::testing::ValuesIn(bus_test::AnswerAndModbusFrames()),
                         [](const auto& test) { return std::string(test.param.name); });

// Every known frame is placed back to back with no gap and must come out one by one, in order.
TEST(DecoderStream, ReadsEveryKnownFrameBackToBackWhateverTheChunks) {
    Frame stream;
    std::vector<std::string> expected;
    auto frames = bus_test::ConsoleFrames();
    for (auto& f : bus_test::AnswerAndModbusFrames()) {
        frames.push_back(std::move(f));
    }
    for (const auto& f : frames) {
        const Frame bytes = Hex(f.hex);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        expected.push_back("frame " + HexOf(bytes));
    }
    // Each chunk limit seeds its own generator, so every run is reproducible. A limit of 500
    // exceeds most streams and feeds them in few pieces.
    for (const std::size_t max_chunk : {1u, 3u, 7u, 40u, 500u}) {
        std::mt19937 rng(static_cast<unsigned>(max_chunk));
        Decoder decoder;
        EXPECT_EQ(Describe(FeedInChunks(decoder, stream, rng, max_chunk)), expected)
            << "chunks of up to " << max_chunk;
    }
}

// What the decoder makes of a stream, fed in every chunking, then a quiet gap.
struct StreamCase {
    // `stream` is hex text in HexOf's format, and `events` are Describe's lines after the final
    // Flush, in order.
    const char* name;
    std::string stream;
    std::vector<std::string> events;
    bool decided_before_gap; // every event is out before Flush
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

// These frames are reused across the stream cases. kReadSettingsAnswer is 24 bytes, against 9 for
// kReadSettings.
const std::string kControl = "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73";
const std::string kSetBaud = "01 FD DF 03 00 00 C9 4B EC";
const std::string kSetInput = "01 FD DF 04 01 00 C9 1B 58";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";
const std::string kReadSettings = "01 FE EF 05 01 00 C9 5A 93";
const std::string kReadSettingsAnswer =
    "01 FE EF 05 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 1F 4C";
const std::string kReadRequest = "11 03 00 6B 00 03 76 87";
const std::string kReadResponse = "11 03 06 02 2B 00 00 00 64 C8 BA";

// A case whose decided_before_gap is false leaves its last decision to Flush. For
// TruncatedFrameThenAGoodOne, the control frame's count of 06 promises a 15-byte frame, yet only 9
// bytes arrive before the set-baud frame, and the expected events report those 9 as incomplete. In
// FirstByteLost, the three bytes before the false read response are reported as unknown.
const StreamCase kStreamCases[] = {
    // CC 01 could start a read response of 16 bytes: only the gap settles it.
    {"NoiseBeforeAFrame", "AA BB CC " + kControl, {"unknown AA BB CC", "frame " + kControl}, false},
    {"NoiseBetweenFrames",
     kSetBaud + " 55 00 " + kSetInput,
     {"frame " + kSetBaud, "unknown 55 00", "frame " + kSetInput},
     true},
    // From its third byte on, the cut control frame has the shape of a read response (00 03 06
    // and six data bytes) that ends right where the next frame starts.
    {"FirstByteLost",
     "10 00 1F 00 03 06 00 00 00 00 00 C9 17 73 " + kSetBaud,
     {"unknown 10 00 1F", "bad CRC 00 03 06 00 00 00 00 00 C9 17 73", "frame " + kSetBaud},
     true},
    {"NoiseWithFunctionBytesThenAFrame",
     "55 01 02 03 04 05 06 0F 10 83 FD FE 66 77 88 99 AA " + kSetBaud,
     {"unknown 55 01 02 03 04 05 06 0F 10 83 FD FE 66 77 88 99 AA", "frame " + kSetBaud},
     false},
    {"TruncatedFrameThenAGoodOne",
     "01 10 00 1F 00 03 06 00 00 " + kSetBaud,
     {"incomplete 01 10 00 1F 00 03 06 00 00", "frame " + kSetBaud},
     true},
    // 7 + 9 bytes are fewer than the 17 a scene frame needs: only the gap settles it.
    {"TruncatedSceneThenAShortFrame",
     "01 10 01 90 00 04 08 " + kSetBaud,
     {"incomplete 01 10 01 90 00 04 08", "frame " + kSetBaud},
     false},
    {"WrongCrcThenAGoodFrame",
     "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 74 " + kSetInput,
     {"bad CRC 01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 74", "frame " + kSetInput},
     true},
    {"WrongCrcLast", "01 FD DF 03 00 00 C9 4B ED", {"bad CRC 01 FD DF 03 00 00 C9 4B ED"}, false},
    {"UnknownCommandCode",
     "01 FD DF 09 00 00 C9 00 00 " + kSetBaud,
     {"unknown 01 FD DF 09 00 00 C9 00 00", "frame " + kSetBaud},
     true},
    // Requests and responses of one function: the shorter layout first, the CRC decides.
    {"ReadRequestThenItsResponse",
     kReadRequest + " " + kReadResponse,
     {"frame " + kReadRequest, "frame " + kReadResponse},
     true},
    {"WriteResponseThenTheNextControl",
     kWritten + " " + kControl,
     {"frame " + kWritten, "frame " + kControl},
     true},
    {"ReadSettingsThenItsAnswer",
     kReadSettings + " " + kReadSettingsAnswer,
     {"frame " + kReadSettings, "frame " + kReadSettingsAnswer},
     true},
    {"ExceptionBetweenRequests",
     kReadRequest + " 11 83 02 C1 34 " + kReadRequest,
     {"frame " + kReadRequest, "frame 11 83 02 C1 34", "frame " + kReadRequest},
     true},
    // Seven bytes of a response that needs eleven: only the gap ends it. (At eight bytes it has
    // the shape of a request with a bad CRC, and is reported as that.)
    {"ResponseCutShort", "11 03 06 02 2B 00 00", {"incomplete 11 03 06 02 2B 00 00"}, false},
    // Address, function and first register name a layout: the least that is a frame cut short.
    {"FourBytesAreAFrameCutShort", "01 03 00 6B", {"incomplete 01 03 00 6B"}, false},
    {"ThreeBytesAreNoFrame", "01 03 00", {"unknown 01 03 00"}, false},
    // A read response holds at least one byte of bits: with its CRC after a count of 0, this is
    // the start of a request.
    {"ReadCoilsWithNoDataIsNoResponse", "01 01 00 21 90", {"incomplete 01 01 00 21 90"}, false},
    // 06 02 2B inside it could start a read response of 43 bytes: only the gap settles it.
    {"ResponseWithBadCrcThenARequest",
     "11 03 06 02 2B 00 00 00 64 C8 BB " + kReadRequest,
     {"bad CRC 11 03 06 02 2B 00 00 00 64 C8 BB", "frame " + kReadRequest},
     false},
};

class DecoderStreams : public ::testing::TestWithParam<StreamCase> {};

// Streams of up to 12 bytes are tried in every chunking. Longer ones, such as NoiseBeforeAFrame at
// 18 bytes, are tried whole, in every cut into two or three reads, and one byte per read.
TEST_P(DecoderStreams, SplitsFallsBackIntoStepAndReportsWhatItDroppedInEveryChunking) {
    const Frame stream = Hex(GetParam().stream);
    for (const bus_test::Chunking& chunking : bus_test::Chunkings(stream.size())) {
        Decoder decoder;
        std::vector<DecoderEvent> events;
        std::size_t at = 0;
        for (const std::size_t size : chunking) {
            Append(events, decoder.Feed(std::span(stream).subspan(at, size)));
            at += size;
        }
        // The events captured before Flush are kept so that decided cases can prove the gap added
        // nothing.
        const auto before_gap = Describe(events);
        Append(events, decoder.Flush());
        // ASSERT stops at the first failing chunking and prints it, rather than repeating one
        // fault for every other chunking.
        ASSERT_EQ(Describe(events), GetParam().events) << ::testing::PrintToString(chunking);
        if (GetParam().decided_before_gap) {
            ASSERT_EQ(before_gap, GetParam().events) << ::testing::PrintToString(chunking);
        }
        // After Flush, no bytes may remain held in any chunking.
        ASSERT_FALSE(decoder.Pending());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderStreams, ::testing::ValuesIn(kStreamCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Describe, with neighbouring pieces of unknown bytes joined: a long run of noise is reported
// in pieces as it comes, and where those pieces are cut says nothing about the line.
std::vector<std::string> DescribeJoined(const std::vector<DecoderEvent>& events) {
    // Only neighbouring Unknown drops are joined. A bad CRC or incomplete run between them keeps
    // them apart, and is itself never merged.
    std::vector<DecoderEvent> joined;
    for (const DecoderEvent& event : events) {
        const auto* dropped = std::get_if<bus::Dropped>(&event);
        auto* last = joined.empty() ? nullptr : std::get_if<bus::Dropped>(&joined.back());
        if (dropped != nullptr && dropped->fault == bus::Fault::Unknown && last != nullptr &&
            last->fault == bus::Fault::Unknown) {
            // `last` points into `joined`, and it is used before push_back can reallocate the
            // vector.
            last->bytes.insert(last->bytes.end(), dropped->bytes.begin(), dropped->bytes.end());
            continue;
        }
        joined.push_back(event);
    }
    return Describe(joined);
}

// Reads are all `read` long except a shorter last one. The 263-byte start_in_noise in reads of 12
// goes as 21 reads of 12 and one of 11.
std::vector<DecoderEvent> FeedInReadsOf(Decoder& decoder, const Frame& bytes, std::size_t read) {
    std::vector<DecoderEvent> events;
    for (std::size_t at = 0; at < bytes.size(); at += read) {
        Append(events,
               decoder.Feed(std::span(bytes).subspan(at, std::min(read, bytes.size() - at))));
    }
    Append(events, decoder.Flush());
    return events;
}

Frame Repeated(const std::string& hex, std::size_t times) {
    Frame bytes;
    for (std::size_t i = 0; i < times; ++i) {
        // The hex is parsed again on each pass, and the copies are appended in order.
        const Frame one = Hex(hex);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Long runs of dropped bytes read as they would if the decoder kept them all, in any reads.
TEST(DecoderNoise, ReadsLongRunsAsADecoderThatKeepsEverythingWould) {
    const Frame start_in_noise = [] {
        // 251 noise bytes, then "01 03 00 00", which is long enough to name a read layout, then 8
        // more noise bytes. After joining, the whole 263 bytes must read as a single unknown run.
        Frame bytes(251, 0xAA);
        for (const Byte b : Hex("01 03 00 00")) {
            bytes.push_back(b);
        }
        bytes.insert(bytes.end(), 8, 0xAA);
        return bytes;
    }();
    // Forty copies of the bad-CRC set-baud frame, then a good set-input frame. The expected events
    // come only from the reference decoder.
    Frame bad_crcs_then_a_frame = Repeated("01 FD DF 03 00 00 C9 4B ED", 40);
    for (const Byte b : Hex(kSetInput)) {
        bad_crcs_then_a_frame.push_back(b);
    }
    // Same as above, but one AA byte sits between the bad CRCs and the good frame.
    Frame bad_crcs_broken_by_noise = Repeated("01 FD DF 03 00 00 C9 4B ED", 40);
    for (const Byte b : Hex("AA " + kSetInput)) {
        bad_crcs_broken_by_noise.push_back(b);
    }
    const struct {
        const char* name;
        Frame stream;
        std::vector<std::string> events; // empty: only compared with the reference
    } cases[] = {
        {"a frame's start inside noise", start_in_noise, {"unknown " + HexOf(start_in_noise)}},
        {"frames with bad CRCs back to back", bad_crcs_then_a_frame, {}},
        {"frames with bad CRCs, then noise", bad_crcs_broken_by_noise, {}},
    };
    for (const auto& c : cases) {
        // One byte per read, 12 per read, and the whole stream in one read.
        for (const std::size_t read : {std::size_t{1}, std::size_t{12}, c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(read));
            Decoder decoder;
            // This decoder is constructed with a size one above the stream length and serves as
            // the reference. The default decoder's events, after joining unknown runs, must match
            // it.
            Decoder keeps_everything(c.stream.size() + 1);
            const auto events = DescribeJoined(FeedInReadsOf(decoder, c.stream, read));
            EXPECT_EQ(events, Describe(FeedInReadsOf(keeps_everything, c.stream, read)));
            if (!c.events.empty()) {
                EXPECT_EQ(events, c.events);
            }
        }
    }
}

TEST(DecoderNoise, RandomBytesAreNoiseAndNeverFramesCutShortOrBadCrcsTheLimitMadeUp) {
    std::mt19937 rng(1);
    // 256 KiB from a fixed seed. The default decoder must report no frame cut short and no bad CRC
    // that the reference does not also report.
    Frame noise(std::size_t{256} * 1024);
    for (Byte& b : noise) {
        b = static_cast<Byte>(rng());
    }
    Decoder decoder;
    Decoder keeps_everything(noise.size() + 1);
    EXPECT_EQ(DescribeJoined(FeedInReadsOf(decoder, noise, 12)),
              Describe(FeedInReadsOf(keeps_everything, noise, 12)));
}

// A line of frames with bad CRCs back to back is decided as it stands once a bound is reached,
// rather than kept until the line falls quiet.
TEST(DecoderNoise, KeepsABoundedShareOfAnEndlessRunOfBadCrcs) {
    // 8192 copies of a 9-byte frame make 73728 bytes, exactly 1152 reads of 64, with no Flush.
    // More than 1000 events shows decisions come out while bytes keep arriving, and the first is
    // the first copy as a bad CRC.
    const Frame stream = Repeated("01 FD DF 03 00 00 C9 4B ED", std::size_t{8} * 1024);
    Decoder decoder;
    std::vector<DecoderEvent> events;
    for (std::size_t at = 0; at < stream.size(); at += 64) {
        Append(events, decoder.Feed(std::span(stream).subspan(at, 64)));
    }
    EXPECT_GT(events.size(), 1000u);
    EXPECT_EQ(Describe(events).front(), "bad CRC 01 FD DF 03 00 00 C9 4B ED");
}

TEST(DecoderGap, KeepsAPartialFrameUntilMoreBytesOrAQuietGap) {
    const Frame control = Hex(kControl);
    // Five bytes of a 15-byte control frame.
    const auto head = std::span(control).first(5);
    Decoder decoder;
    EXPECT_TRUE(decoder.Feed(head).empty());
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(Describe(decoder.Flush()), std::vector<std::string>{"incomplete 01 10 00 1F 00"});
    EXPECT_FALSE(decoder.Pending());
    // A second Flush with nothing held must report nothing.
    EXPECT_TRUE(decoder.Flush().empty());
    // After the gap the decoder starts clean, so the full frame decodes as if nothing came before
    // it.
    EXPECT_EQ(Describe(decoder.Feed(control)), std::vector<std::string>{"frame " + kControl});
}

// Any valid frame of the known layouts, with random fields.
bus::Message RandomMessage(std::mt19937& rng) {
    // The fields of each braced initializer are evaluated left to right, so for a given seed the
    // sequence of rng calls, and thus each message, is fixed.
    const auto byte = [&] { return static_cast<Byte>(rng()); };
    const auto word = [&] { return static_cast<std::uint16_t>(rng()); };
    const auto between = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(rng);
    };
    const auto bytes = [&](std::size_t n) {
        std::vector<Byte> out(n);
        for (Byte& b : out) {
            b = byte();
        }
        return out;
    };
    // Read functions 1 to 4. Functions 1 and 2 carry bits, so their byte count is 1 to 250, while
    // functions 3 and 4 carry registers, so theirs is even, 2 to 250.
    const Byte read = static_cast<Byte>(between(1, 4));
    const Byte multiple = rng() % 2 == 0 ? 0x0F : 0x10;
    switch (rng() % 8) {
    case 0:
        return bus::ReadRequest{byte(), read, word(), word()};
    case 1: {
        const bool bits = read <= 2;
        return bus::ReadResponse{byte(), read, bytes(bits ? between(1, 250) : 2 * between(1, 125))};
    }
    case 2:
        return bus::SingleWrite{byte(), static_cast<Byte>(between(5, 6)), word(), word()};
    case 3: {
        const auto count = static_cast<std::uint16_t>(between(1, bus::kMaxCoils));
        // One byte of bits per eight coils, rounded up: 10 coils need 2 bytes.
        return bus::CoilWrite{byte(), word(), count, bytes((count + 7u) / 8)};
    }
    case 4: {
        bus::RegisterWrite write{byte(), word(), {}};
        write.values.resize(between(1, bus::kMaxRegisters));
        for (auto& value : write.values) {
            value = word();
        }
        return write;
    }
    case 5:
        return bus::WriteResponse{byte(), multiple, word(), word()};
    case 6: {
        // Any of the eight functions may be excepted, with a random exception code, which need not
        // be a known one.
        const Byte functions[] = {1, 2, 3, 4, 5, 6, 0x0F, 0x10};
        return bus::Exception{byte(), functions[rng() % 8], byte()};
    }
    // Reached when rng() % 8 is 7, and picks a relay or switch command layout with a payload of
    // that layout's length.
    default: {
        const auto& layout = bus::kCommandLayouts[rng() % bus::kCommandLayouts.size()];
        return bus::Command{byte(), layout.head, layout.code, bytes(layout.payload)};
    }
    }
}

TEST(DecoderProperty, RandomValidFramesDecodeToTheirFieldsAndEncodeBack) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 1000; ++round) {
        std::vector<bus::Message> messages;
        Frame stream;
        // One to four frames are placed back to back and then fed in chunks of up to 30 bytes.
        const int frames = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int i = 0; i < frames; ++i) {
            messages.push_back(RandomMessage(rng));
            const Frame bytes = bus::Encode(messages.back());
            stream.insert(stream.end(), bytes.begin(), bytes.end());
        }
        Decoder decoder;
        const auto events = FeedInChunks(decoder, stream, rng, 30);
        // Each frame must yield exactly one Decoded event, with no extra splits, drops or merges.
        ASSERT_EQ(events.size(), messages.size()) << "round " << round;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto* decoded = std::get_if<bus::Decoded>(&events[i]);
            ASSERT_NE(decoded, nullptr) << "round " << round << ": " << Describe(events)[i];
            EXPECT_EQ(decoded->bytes, bus::Encode(messages[i]));
            EXPECT_EQ(bus::Encode(decoded->message), decoded->bytes);
            // An 8-byte bit read has two readings; the message sent is one of them.
            const auto readings = bus::Readings(decoded->bytes);
            EXPECT_NE(std::find(readings.begin(), readings.end(), messages[i]), readings.end());
        }
    }
}

TEST(DecoderAmbiguity, AnEightByteBitReadWithThreeDataBytesReadsAsRequestAndAsResponse) {
    // As a request: address 0x11, function 2, start 0x03AC, count 0xDB35. As a response: byte
    // count 3, then AC DB 35. Both readings end with the same two CRC bytes.
    const Frame bytes = Hex("11 02 03 AC DB 35 20 18");
    const std::vector<bus::Message> readings{bus::ReadRequest{0x11, 0x02, 0x03AC, 0xDB35},
                                             bus::ReadResponse{0x11, 0x02, {0xAC, 0xDB, 0x35}}};
    EXPECT_EQ(bus::Readings(bytes), readings);
    Decoder decoder;
    // Despite the two readings, the decoder must emit one frame covering all 8 bytes.
    EXPECT_EQ(Describe(decoder.Feed(bytes)), std::vector<std::string>{"frame " + HexOf(bytes)});
}

// A function 16 frame could read as an 8-byte write response if its CRC happened to sit in bytes
// 6 and 7: the byte count and the first data byte. For the console's frames that is the count
// and, for every address, any enables mask (control), any scene (scene frames), or 00 (trigger).
TEST(DecoderAmbiguity, NoFunction16FrameOfTheConsoleReadsAsAShorterFrame) {
    std::vector<bus::RegisterWrite> writes;
    // 256 addresses times 256 high bytes, with one control write and three scene operations each,
    // make 262144 writes. The 256 scene triggers to address 0 bring the total to 262400.
    for (int address = 0; address < 256; ++address) {
        const auto a = static_cast<Byte>(address);
        for (int value = 0; value < 256; ++value) {
            // Only the high byte of the first register varies. The low byte is 0xFF for control
            // and the operation 1 to 3 for scenes.
            const auto high = static_cast<std::uint16_t>(value << 8);
            writes.push_back(
                {a, 0x001F, {static_cast<std::uint16_t>(high | 0xFF), 0x0005, 0x00C9}});
            for (const int operation : {1, 2, 3}) {
                writes.push_back(
                    {a,
                     0x0190,
                     {static_cast<std::uint16_t>(high | operation), 0xFFFF, 0x0005, 0x00C9}});
            }
        }
    }
    for (int scene = 0; scene < 256; ++scene) {
        writes.push_back({0, 0x0007, {static_cast<std::uint16_t>(scene), 1}});
    }
    for (const auto& write : writes) {
        const Frame bytes = bus::Encode(write);
        Decoder decoder;
        // A single Feed with no Flush must give one full-length frame and never a shorter frame
        // followed by leftovers.
        const auto events = decoder.Feed(bytes);
        ASSERT_EQ(Describe(events), std::vector<std::string>{"frame " + HexOf(bytes)});
    }
}

} // namespace
