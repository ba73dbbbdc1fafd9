// Which answer belongs to which request: the frames of tests/bus/console_frames.h paired.

#include "bus/layout.h"
#include "bus/role.h"
#include "frame/frame.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using fakes::Hex;

struct Pair {
    const char* name;
    std::string request;
    std::string answer;
    bool answers;
};

void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.name;
}

const std::string kControl = "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73";
const std::string kSetScene = "01 10 01 90 00 04 08 01 01 FF FF 00 05 00 C9 76 3A";
const std::string kSetBaud = "01 FD DF 03 00 00 C9 4B EC";
const std::string kReadSettings = "01 FE EF 05 01 00 C9 5A 93";
const std::string kReadHolding = "11 03 00 6B 00 03 76 87";
const std::string kReadInputs = "11 02 00 C4 00 14 3B 68"; // 20 inputs: 3 bytes
const std::string kWriteCoils = "11 0F 00 13 00 0A 02 CD 01 BF 0B";

const Pair kPairs[] = {
    {"WriteResponseToControl", kControl, "01 10 00 1F 00 03 B1 CE", true},
    {"WriteResponseOfOtherRegisters", kSetScene, "01 10 00 1F 00 03 B1 CE", false},
    {"WriteResponseFromAnotherAddress", kControl, "02 10 00 1F 00 03 B1 FD", false},
    {"EchoOfACommand", kSetBaud, kSetBaud, true},
    {"CommandWithOtherBytes", kSetBaud, "01 FD DF 03 01 00 C9 1A 2C", false},
    {"EchoOfAWrite", "11 05 00 AC FF 00 4E 8B", "11 05 00 AC FF 00 4E 8B", true},
    {"RepeatedFunction16WriteIsNoAnswer", kControl, kControl, false},
    {"ReadSettingsAnswer", kReadSettings,
     "01 FE EF 05 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 1F 4C", true},
    {"ReadSettingsAnswerToAnotherCommand", kSetBaud,
     "01 FE EF 05 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 1F 4C", false},
    {"ReadResponseOfTheCountAsked", kReadHolding, "11 03 06 02 2B 00 00 00 64 C8 BA", true},
    {"ReadResponseOfAnotherCount", "11 03 00 6B 00 02 B7 47", "11 03 06 02 2B 00 00 00 64 C8 BA",
     false},
    {"ReadResponseOfAnotherFunction", kReadHolding, "11 04 06 02 2B 00 00 00 64 89 5C", false},
    // Eight bytes that also read as a request: as a response of three bytes they answer it.
    {"BitReadResponseThatAlsoReadsAsARequest", kReadInputs, "11 02 03 AC DB 35 20 18", true},
    {"ReadCoilsOfAWholeNumberOfBytes", "01 01 00 00 00 08 3D CC", "01 01 01 55 91 B7", true},
    {"ExceptionToItsFunction", kReadHolding, "11 83 02 C1 34", true},
    {"ExceptionToAnotherFunction", kReadHolding, "11 81 02 C0 54", false},
    {"ExceptionToFunction16", "11 10 00 01 00 02 04 00 0A 01 02 C6 F0", "11 90 02 CC 04", true},
    {"CoilWriteResponse", kWriteCoils, "11 0F 00 13 00 0A 26 99", true},
    {"CoilWriteResponseToARegisterWrite",
     "11 10 00 13 00 0A 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 A7 3B",
     "11 0F 00 13 00 0A 26 99", false},
};

class Pairing : public ::testing::TestWithParam<Pair> {};

TEST_P(Pairing, AnAnswerBelongsToTheRequestItAnswers) {
    const auto request_bytes = Hex(GetParam().request);
    const auto answer_bytes = Hex(GetParam().answer);
    const auto request = bus::Parse(request_bytes);
    ASSERT_TRUE(request.has_value());
    const auto readings = bus::Readings(answer_bytes);
    ASSERT_FALSE(readings.empty());
    bool answers = false;
    for (const auto& reading : readings) {
        answers = answers || bus::Answers(reading, answer_bytes, *request, request_bytes);
    }
    EXPECT_EQ(answers, GetParam().answers);
    // An answer that is no exception has the length the request leads one to expect.
    if (GetParam().answers && !std::holds_alternative<bus::Exception>(readings.front())) {
        EXPECT_EQ(bus::AnswerLength(*request, request_bytes), answer_bytes.size());
    }
}

TEST(Pairing, NothingAnswersABroadcast) {
    const auto trigger = Hex("00 10 00 07 00 02 04 00 01 00 01 26 B5");
    EXPECT_EQ(bus::AnswerLength(*bus::Parse(trigger), trigger), 0u);
}

// What a frame asks of the line follows from its bytes alone, whoever builds it.
TEST(WhatItAsks, FollowsFromTheFramesOwnContent) {
    const struct {
        const char* bytes; // before the CRC
        bool sealed;       // the CRC appended; otherwise sent as given
        bus::Asks asks;
    } cases[] = {
        {"01 FD DF 03 01 00 C9", true, bus::Asks::RateChange},          // a module's set baud
        {"05 FE EF 03 02 00 C9", true, bus::Asks::RateChange},          // a switch's Set baud
        {"00 FD DF 03 01 00 C9", true, bus::Asks::Nothing},             // the same to every module
        {"00 10 00 07 00 02 04 00 01 00 01", true, bus::Asks::Nothing}, // trigger scene
        {"00 FD DF 01 07 00 C9", true, bus::Asks::Nothing},             // set module-id
        {"01 FD DF 02 00 05 00 C9", true, bus::Asks::Answer},           // power-on status
        {"01 FE EF 05 01 00 C9", true, bus::Asks::Answer},              // Read Settings
        {"11 03 00 6B 00 03", true, bus::Asks::Answer},                 // a standard read
        {"01 FD DF 03 01 00 C9 00 00", false, bus::Asks::Answer},       // a bad CRC: no set baud
        {"01 02 03", false, bus::Asks::Answer}, // no frame: whatever answers
        {"", false, bus::Asks::Nothing},
    };
    for (const auto& c : cases) {
        auto bytes = Hex(c.bytes);
        if (c.sealed) {
            bytes.resize(bytes.size() + 2);
            frame::SealFrame(bytes);
        }
        EXPECT_EQ(bus::WhatItAsks(bytes), c.asks) << c.bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pairing, ::testing::ValuesIn(kPairs),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
