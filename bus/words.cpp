/*
 * Turns each decoded message into one line of text by dispatching on its layout to a formatting
 * overload. Register writes are tested against the relay module's control, scene and trigger
 * shapes before falling back to a plain dump of registers. The devices' own commands are told
 * apart by head and then code. Helpers render hex words, ranges, byte lists, channel masks and the
 * switch key map. Unknown functions, exception codes, baud and input indices are printed as
 * numbers rather than dropped.
 */
#include "bus/words.h"

#include "bus/module_writes.h"

#include <array>
#include <vector>

namespace bus {
namespace {

constexpr int kChannels = 16;

bool On(std::uint16_t mask, int channel) {
    // Channels count from 1, so channel n is tested with BitValue(n - 1).
    return (mask & frame::BitValue(channel - 1)) != 0;
}

// Digits are filled right to left from the lowest nibble, so higher nibbles past `digits` are cut
// off: Hex(0x1F, 4) gives "001F".
std::string Hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

// "0x001F"; a register number past 0xFFFF (the end of a range that runs off) gets its fifth digit.
std::string Word(std::uint32_t value) {
    return "0x" + Hex(value, value > 0xFFFF ? 5 : 4);
}

// "0x006B-0x006D (3)", "0x006B (1)"
std::string Range(std::uint16_t first, std::size_t count) {
    std::string text = Word(first);
    if (count > 1) {
        // The last number is summed in a wider type, so first 0xFFFE with count 3 ends at 0x10000
        // and prints as "0x10000"; a count of 0 or 1 prints only the first.
        text += "-" + Word(static_cast<std::uint32_t>(first + count - 1));
    }
    return text + " (" + std::to_string(count) + ")";
}

std::string ByteList(const std::vector<Byte>& bytes) {
    std::string text;
    for (const Byte b : bytes) {
        // The space is added only once text exists, so there is no leading separator.
        text += (text.empty() ? "" : " ") + Hex(b, 2);
    }
    return text;
}

std::string FunctionName(Byte function) {
    switch (function) {
    case function::kReadCoils:
        return "read coils";
    case function::kReadDiscreteInputs:
        return "read discrete inputs";
    case function::kReadHoldingRegisters:
        return "read holding registers";
    case function::kReadInputRegisters:
        return "read input registers";
    case function::kWriteSingleCoil:
        return "write coil";
    case function::kWriteSingleRegister:
        return "write register";
    case function::kWriteMultipleCoils:
        return "write coils";
    case function::kWriteMultipleRegisters:
        return "write registers";
    default:
        // An unnamed function is shown by its decimal code.
        return "function " + std::to_string(function);
    }
}

std::optional<std::string> ExceptionName(Byte code) {
    switch (code) {
    case 0x01:
        return "illegal function";
    case 0x02:
        return "illegal data address";
    case 0x03:
        return "illegal data value";
    case 0x04:
        return "server device failure";
    case 0x05:
        return "acknowledge";
    case 0x06:
        return "server device busy";
    case 0x08:
        return "memory parity error";
    case 0x0A:
        return "gateway path unavailable";
    case 0x0B:
        return "gateway target device failed to respond";
    default:
        return std::nullopt;
    }
}

// "9600", or "index 9 (unknown)" when the index names nothing.
std::string Setting(const std::optional<std::string>& name, Byte index) {
    return name ? *name : "index " + std::to_string(index) + " (unknown)";
}

// " (payload 0x05)" when a one-byte payload is not the one the console sends.
std::string UnusualPayload(const Command& c, Byte expected) {
    // Reads payload[0], so the command must carry at least one payload byte.
    return c.payload[0] == expected ? "" : " (payload 0x" + Hex(c.payload[0], 2) + ")";
}

std::string KeyMap(const std::vector<Byte>& map) {
    std::string text;
    for (std::size_t key = 1; key <= kKeyMapSize / 2; ++key) {
        // Key k takes two bytes, module then channel: key 1 reads map[0] and map[1], and key 2
        // reads map[2] and map[3].
        text += (key == 1 ? "" : ", ") + KeyText(key, map[2 * key - 2], map[2 * key - 1]);
    }
    return text;
}

std::string WordsOf(const ReadRequest& m) {
    return FunctionName(m.function) + " " + Range(m.first, m.count);
}

std::string WordsOf(const ReadResponse& m) {
    std::string text = FunctionName(m.function) + " response: ";
    // Bit reads stay raw bytes, since each byte packs eight coils or inputs.
    if (m.function == function::kReadCoils || m.function == function::kReadDiscreteInputs) {
        return text + ByteList(m.data);
    }
    // Bytes are paired high byte first, so 02 2B prints 0x022B; an odd trailing byte is not shown.
    for (std::size_t i = 0; i + 1 < m.data.size(); i += 2) {
        text +=
            (i == 0 ? "" : " ") + Word(static_cast<std::uint32_t>(m.data[i] << 8 | m.data[i + 1]));
    }
    return text;
}

std::string WordsOf(const SingleWrite& m) {
    std::string text = FunctionName(m.function) + " " + Word(m.target) + ": ";
    if (m.function == function::kWriteSingleRegister) {
        return text + Word(m.value);
    }
    // 0xFF00 is on and 0 is off; any other value is shown raw and flagged.
    return text + (m.value == 0xFF00 ? "on"
                   : m.value == 0    ? "off"
                                     : Word(m.value) + " (neither on nor off)");
}

std::string WordsOf(const CoilWrite& m) {
    return FunctionName(function::kWriteMultipleCoils) + " " + Range(m.first, m.count) + ": " +
           ByteList(m.states);
}

std::string WordsOf(const RegisterWrite& w) {
    // The module's special shapes are tried before the generic dump; each is tied to a distinct
    // first register, so at most one matches.
    if (IsControl(w)) {
        // The first value holds the enables and the second the states, while ChannelSummary takes
        // states first.
        return "control: " + ChannelSummary(w.values[1], w.values[0]);
    }
    if (IsSceneOperation(w)) {
        // The scene is in the high byte and the operation in the low byte: 0x0301 reads as "set
        // scene 3".
        const std::string scene = "scene " + std::to_string(frame::HighByte(w.values[0]));
        switch (frame::LowByte(w.values[0])) {
        case kSceneSet:
            return "set " + scene + ": " + ChannelSummary(w.values[2], w.values[1]);
        case kSceneDelete:
            return "delete " + scene;
        case kSceneClear:
            return "clear " + scene;
        default:
            return scene + " operation " + std::to_string(frame::LowByte(w.values[0])) +
                   " (unknown)";
        }
    }
    if (IsTrigger(w)) {
        return "trigger scene " + std::to_string(w.values[0]);
    }
    std::string text = FunctionName(function::kWriteMultipleRegisters) + " " +
                       Range(w.first, w.values.size()) + ":";
    for (const std::uint16_t value : w.values) {
        text += " " + Word(value);
    }
    return text;
}

std::string WordsOf(const WriteResponse& m) {
    return FunctionName(m.function) + " response: " + Range(m.first, m.count);
}

std::string WordsOf(const Exception& m) {
    const auto name = ExceptionName(m.code);
    return "exception to " + FunctionName(m.function) + ": " + Hex(m.code, 2) +
           (name ? " " + *name : " (unknown)");
}

std::string RelayWords(const Command& c) {
    switch (c.code) {
    case relay_code::kSetModuleId:
        return "set module-id " + std::to_string(c.payload[0]);
    case relay_code::kPowerOnStatus:
        return "power on status: on " +
               ChannelList(static_cast<std::uint16_t>(c.payload[0] << 8 | c.payload[1]));
    case relay_code::kSetBaud:
        return "set baud " + Setting(BaudName(c.payload[0]), c.payload[0]) + " (module)";
    default:
        // Any relay code not named above is worded as the input-mode command.
        return "set input: " + Setting(InputName(c.payload[0]), c.payload[0]);
    }
}

std::string SwitchWords(const Command& c) {
    switch (c.code) {
    case switch_code::kSetId:
        return "Set ID " + std::to_string(c.payload[0]);
    case switch_code::kWriteSettings:
        return "Write Settings: " + KeyMap(c.payload);
    case switch_code::kSetBaud:
        return "Set baud " + Setting(BaudName(c.payload[0]), c.payload[0]) + " (switch)";
    case switch_code::kClear:
        return "Clear Settings" + UnusualPayload(c, 0);
    case switch_code::kReadSettings:
        if (c.payload.size() == kKeyMapSize) {
            return "Read Settings answer: " + KeyMap(c.payload);
        }
        return "Read Settings" + UnusualPayload(c, 1);
    default:
        // A switch code not named above is read as a setup-mode switch: payload 1 enters, 0 exits,
        // and any other value is shown in hex.
        if (c.payload[0] <= 1) {
            return c.payload[0] == 1 ? "Enter Settings" : "Exit Setup";
        }
        return "setup mode 0x" + Hex(c.payload[0], 2) + " (unknown)";
    }
}

std::string WordsOf(const Command& c) {
    return c.head == Head::Relay ? RelayWords(c) : SwitchWords(c);
}

} // namespace

std::string ChannelList(std::uint16_t mask) {
    std::string text;
    // Runs of three or more channels become a range; a run of two is written singly, because the
    // loop does not skip ahead: 0x0003 gives "1 2".
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (!On(mask, channel)) {
            continue;
        }
        int last = channel;
        while (last < kChannels && On(mask, last + 1)) {
            ++last;
        }
        if (!text.empty()) {
            text += ' ';
        }
        if (last - channel >= 2) {
            text += std::to_string(channel) + "-" + std::to_string(last);
            // This jumps to the run's end, so the loop's increment resumes past it.
            channel = last;
        } else {
            text += std::to_string(channel);
        }
    }
    return text.empty() ? "none" : text;
}

std::string ChannelSummary(std::uint16_t states, std::uint16_t enables) {
    return "on " + ChannelList(states) + ", enabled " + ChannelList(enables);
}

std::optional<std::string> BaudName(std::uint8_t index) {
    // The devices' baud codes, read apart from frame/device_baud_rates.h on purpose (message.h).
    static constexpr std::array<const char*, 5> kNames{"9600", "19200", "38400", "57600", "115200"};
    // An index past the table gives nullopt, which Setting prints as "index N (unknown)".
    if (index >= kNames.size()) {
        return std::nullopt;
    }
    return kNames[index];
}

std::optional<std::string> InputName(std::uint8_t index) {
    // Read apart from frame/device_input_modes.h on purpose (message.h).
    static constexpr std::array<const char*, 3> kNames{"reset switch", "rocker switch",
                                                       "report data"};
    if (index >= kNames.size()) {
        return std::nullopt;
    }
    return kNames[index];
}

std::string KeyText(std::size_t key, Byte module, Byte channel) {
    // Module 0 is "scene" on the console's list, and its channel the scene's number.
    const std::string text = "key " + std::to_string(key) + " -> ";
    // Module 0 means a scene key, with channel 0 meaning disabled instead of scene 0.
    if (module == 0) {
        return text + (channel == 0 ? "disabled" : "scene " + std::to_string(channel));
    }
    return text + "module " + std::to_string(module) +
           (channel == 0 ? ", disabled" : " channel " + std::to_string(channel));
}

std::string ModuleName(int address) {
    return "module " + std::to_string(address);
}

std::string SwitchName(int address) {
    return "switch " + std::to_string(address);
}

std::string Words(const Message& message) {
    // Every alternative of Message needs a WordsOf overload here, or this does not compile.
    return std::visit([](const auto& m) { return WordsOf(m); }, message);
}

} // namespace bus
