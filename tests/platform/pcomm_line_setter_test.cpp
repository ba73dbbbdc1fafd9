// sio_ioctl's setting of a line against drivers that apply, refuse or round a rate, through the
// tty seam: the rate read back decides, not what the driver's calls returned.

#include "platform/pcomm/line_setter.h"
#include "platform/pcomm/sio.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

// The rate of a termios speed constant, as the library's code table has it.
unsigned RateOf(speed_t constant) {
    for (int code = SIO_B50; code <= SIO_B921600; ++code) {
        const auto baud = pcomm::LookupBaud(code);
        if (baud && baud->constant == constant) {
            return baud->rate;
        }
    }
    return 0;
}

// A driver: given the rate asked for and the rate it runs at, the rate it runs at afterwards.
using Driver = std::function<unsigned(unsigned asked, unsigned running)>;

class FakeTty final : public pcomm::Tty {
  public:
    FakeTty(Driver driver, unsigned running) : driver_(std::move(driver)), running_(running) {
        cfsetispeed(&settings_, B9600);
        cfsetospeed(&settings_, B9600);
        settings_.c_cflag |= CS8;
    }

    bool GetAttributes(termios& tio) override {
        tio = settings_;
        return true;
    }
    bool SetAttributes(const termios& tio) override {
        settings_ = tio;
        running_ = driver_(RateOf(cfgetospeed(&tio)), running_);
        return true;
    }
    bool SetCustomRate(unsigned rate) override {
        if (!custom_rates) {
            return false;
        }
        running_ = driver_(rate, running_);
        return true;
    }
    std::optional<pcomm::LineRates> AppliedRates() override {
        if (!readable) {
            return std::nullopt;
        }
        return pcomm::LineRates{input_follows_output ? 0 : running_, running_};
    }

    bool custom_rates = true;
    bool readable = true;
    bool input_follows_output = false; // input rate read back as 0, "same as output"

    unsigned Running() const { return running_; }
    const termios& Settings() const { return settings_; }

  private:
    Driver driver_;
    unsigned running_;
    termios settings_{};
};

const Driver kAppliesAll = [](unsigned asked, unsigned) { return asked; };
// A 16550 with a 1.8432 MHz clock: nothing above 115200; the rate it had stays.
const Driver kUart = [](unsigned asked, unsigned running) {
    return asked > 115200 ? running : asked;
};
// Rounds to what a 3 MHz clock divides into: 7200 -> 7194, 921600 -> 1000000.
const Driver kRoundingAdapter = [](unsigned asked, unsigned) {
    const unsigned divisor = (3'000'000 + asked / 2) / asked;
    return 3'000'000 / divisor;
};

struct Case {
    const char* name;
    Driver driver;
    int code;
    int result;
    unsigned running_after; // the rate the line runs at afterwards
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Every case starts from a line running at 19200, 8 data bits.
const Case kCases[] = {
    {"AppliedExactly", kAppliesAll, SIO_B115200, SIO_OK, 115200},
    {"CustomRateApplied", kAppliesAll, SIO_B7200, SIO_OK, 7200},
    {"UartTakesItsHighestRate", kUart, SIO_B115200, SIO_OK, 115200},
    {"UartKeepsItsRateAbove115200", kUart, SIO_B230400, SIO_ERR_RATE, 19200},
    {"UartKeepsItsRateAt921600", kUart, SIO_B921600, SIO_ERR_RATE, 19200},
    {"RoundedWithinTwoPercent", kRoundingAdapter, SIO_B7200, SIO_OK, 7194},
    {"RoundedTooFar", kRoundingAdapter, SIO_B921600, SIO_ERR_RATE, 19230},
    {"ExactlyTwoPercentOff", [](unsigned asked, unsigned) { return asked * 102 / 100; }, SIO_B9600,
     SIO_OK, 9792},
    {"JustOverTwoPercentOff", [](unsigned asked, unsigned) { return asked * 102 / 100 + 1; },
     SIO_B9600, SIO_ERR_RATE, 19585},
};

class SetLineAgainstDrivers : public ::testing::TestWithParam<Case> {};

TEST_P(SetLineAgainstDrivers, TheRateReadBackDecidesAndARefusedRateChangesNothing) {
    const Case& c = GetParam();
    FakeTty tty(c.driver, 19200);
    termios start = tty.Settings();
    cfsetispeed(&start, B19200);
    cfsetospeed(&start, B19200);
    ASSERT_TRUE(tty.SetAttributes(start));
    ASSERT_EQ(tty.Running(), c.driver(19200, 19200));

    // Seven data bits and even parity asked for along with the rate.
    EXPECT_EQ(pcomm::SetLine(tty, *pcomm::LookupBaud(c.code), SIO_BIT7 | SIO_P_EVEN), c.result);
    EXPECT_EQ(tty.Running(), c.running_after);
    const tcflag_t line_bits = tty.Settings().c_cflag & (CSIZE | PARENB);
    if (c.result == SIO_OK) {
        EXPECT_EQ(line_bits, tcflag_t{CS7 | PARENB});
    } else {
        EXPECT_EQ(line_bits, tcflag_t{CS8});
        EXPECT_EQ(cfgetospeed(&tty.Settings()), speed_t{B19200});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetLineAgainstDrivers, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SetLine, AnInputRateOfZeroFollowsTheOutputRate) {
    FakeTty tty(kUart, 9600);
    tty.input_follows_output = true;
    EXPECT_EQ(pcomm::SetLine(tty, *pcomm::LookupBaud(SIO_B57600), SIO_BIT8), SIO_OK);
    EXPECT_EQ(pcomm::SetLine(tty, *pcomm::LookupBaud(SIO_B460800), SIO_BIT8), SIO_ERR_RATE);
    EXPECT_EQ(tty.Running(), 57600u);
}

TEST(SetLine, ARateThatCannotBeSetOrReadBackIsAnIoFailureThatChangesNothing) {
    FakeTty no_custom(kAppliesAll, 9600);
    no_custom.custom_rates = false;
    EXPECT_EQ(pcomm::SetLine(no_custom, *pcomm::LookupBaud(SIO_B7200), SIO_BIT7), SIO_ERR_IO);
    EXPECT_EQ(no_custom.Running(), 9600u);
    EXPECT_EQ(no_custom.Settings().c_cflag & CSIZE, tcflag_t{CS8});

    FakeTty unreadable(kAppliesAll, 9600);
    unreadable.readable = false;
    EXPECT_EQ(pcomm::SetLine(unreadable, *pcomm::LookupBaud(SIO_B19200), SIO_BIT7), SIO_ERR_IO);
    EXPECT_EQ(unreadable.Running(), 9600u);
    EXPECT_EQ(unreadable.Settings().c_cflag & CSIZE, tcflag_t{CS8});
}

} // namespace
