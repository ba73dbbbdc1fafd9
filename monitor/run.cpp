#include "monitor/run.h"

#include "monitor/listener.h"
#include "monitor/record.h"
#include "platform/pcomm/sio.h"
#include "serial/baud_code.h"
#include "serial/pcomm_binding.h"
#include "serial/port_list.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace monitor {
namespace {

constexpr int kReadBuffer = 64 * 1024;

// What a code of this program's serial library means; another library's codes may differ.
std::string CodeText(int code) {
    std::string_view meaning = sio::Meaning(code);
    if (code == serial::PcommBinding::kUnavailable) {
        meaning = "the serial library could not be loaded";
    }
    if (meaning.empty()) {
        return "code " + std::to_string(code);
    }
    return "code " + std::to_string(code) + ", " + std::string(meaning);
}

// The --record file, if one was asked for. A write that fails is said at once, and the record
// ends there; the exit status says so too.
class Recorder {
  public:
    explicit Recorder(Output& output) : output_(output) {}

    bool Open(const std::string& path) {
        if (path.empty()) {
            return true;
        }
        path_ = path;
        file_.open(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
        return file_.is_open();
    }
    void Header(unsigned baud) { WriteLine(RecordHeader(baud)); }
    void Read(const WallTime& time, std::span<const std::uint8_t> bytes) {
        if (!bytes.empty()) {
            WriteLine(RecordLine(time, bytes));
        }
    }
    bool Failed() const { return failed_; }

  private:
    void WriteLine(const std::string& line) {
        if (!file_.is_open()) {
            return;
        }
        file_ << line << '\n' << std::flush; // kept whole should the program be killed
        if (!file_.good()) {
            failed_ = true;
            file_.close();
            output_.Error("relay-bus-monitor: cannot write " + path_ + "; the record ends here");
        }
    }

    Output& output_;
    std::string path_;
    std::ofstream file_;
    bool failed_ = false;
};

int ListPorts(System& system) {
    std::vector<serial::ComPort> ports;
    if (!serial::ListComPorts(ports, system.port_map)) {
        system.output.Error("relay-bus-monitor: the serial port map cannot be read");
        return 1;
    }
    for (const auto& port : ports) {
        system.output.Line("COM" + std::to_string(port.number) +
                           (port.device.empty() ? "" : " " + port.device));
    }
    return 0;
}

int ListenToPort(const Options& options, System& system, Recorder& recorder) {
    serial::Pcomm& pcomm = system.pcomm;
    const int com = *options.com;
    const std::string port = "COM" + std::to_string(com);
    if (const int opened = pcomm.sio_open(com); opened != 0) {
        system.output.Error("relay-bus-monitor: cannot open " + port + " (" + CodeText(opened) +
                            ")");
        return 1;
    }
    // Any result but 0 means the line does not run at the rate asked for; this program's
    // library says so with SIO_ERR_RATE, another library with a code of its own.
    const int set =
        pcomm.sio_ioctl(com, serial::BaudCode(static_cast<int>(options.baud)), sio::kMode8N1);
    if (set != 0) {
        system.output.Error("relay-bus-monitor: " + port + " cannot run at " +
                            std::to_string(options.baud) + " baud (sio_ioctl gave " +
                            CodeText(set) + ")");
        pcomm.sio_close(com);
        return 1;
    }
    pcomm.sio_SetReadTimeouts(com, 1000, 0); // as the console; reads ask for what is waiting

    recorder.Header(options.baud);
    Listener listener({options.baud, options.json}, system.output);
    std::vector<char> buffer(kReadBuffer);
    int failure = 0;
    while (!system.stop_requested()) {
        const int waiting = pcomm.sio_iqueue(com);
        int got = 0;
        if (waiting > 0) {
            got = pcomm.sio_read(com, buffer.data(), std::min(waiting, kReadBuffer));
        }
        if (waiting < 0 || got < 0) {
            failure = waiting < 0 ? waiting : got;
            break;
        }
        const WallTime now = system.clock.Now();
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                     static_cast<std::size_t>(got));
        recorder.Read(now, bytes);
        listener.Read(now, bytes);
        system.clock.Sleep(kPollPeriod);
    }
    listener.Finish(system.clock.Now());
    pcomm.sio_close(com);
    if (failure != 0) {
        system.output.Error("relay-bus-monitor: " + port + " failed (" + CodeText(failure) + ")");
        return 1;
    }
    return 0;
}

// Raw bytes, each piece stamped with the time it was read.
int ListenToRawInput(const Options& options, System& system, Recorder& recorder, ByteInput& input,
                     std::vector<std::uint8_t> first) {
    recorder.Header(options.baud);
    Listener listener({options.baud, options.json}, system.output);
    std::optional<std::vector<std::uint8_t>> piece = std::move(first);
    while (piece && !system.stop_requested()) {
        const WallTime now = system.clock.Now();
        recorder.Read(now, *piece);
        listener.Read(now, *piece);
        piece = input.Read(kPollPeriod);
    }
    listener.Finish(system.clock.Now());
    return 0;
}

// A record, line by line, each read at its recorded time.
int ListenToRecord(const Options& options, System& system, Recorder& recorder, ByteInput& input,
                   const std::string& name, std::vector<std::uint8_t> first) {
    std::string pending(first.begin(), first.end());
    bool ended = false;
    const auto read_more = [&] {
        if (auto piece = input.Read(kPollPeriod)) {
            pending.append(piece->begin(), piece->end());
        } else {
            ended = true;
        }
    };
    while (pending.find('\n') == std::string::npos && !ended && !system.stop_requested()) {
        read_more();
    }
    const std::size_t header_end = pending.find('\n');
    const auto record_baud = ParseRecordHeader(std::string_view(pending).substr(0, header_end));
    if (!record_baud) {
        system.output.Error("relay-bus-monitor: " + name + ":1: not a record header");
        return 1;
    }
    pending.erase(0, header_end == std::string::npos ? pending.size() : header_end + 1);

    const unsigned baud = options.baud_given ? options.baud : *record_baud;
    recorder.Header(baud);
    Listener listener({baud, options.json}, system.output);
    std::optional<WallTime> last;
    int line_number = 1;
    while (true) {
        // Every whole line; at the end, the last one also without its line end.
        for (std::size_t eol;
             (eol = pending.find('\n')) != std::string::npos || (ended && !pending.empty());) {
            eol = std::min(eol, pending.size());
            const auto parsed = ParseRecordLine(std::string_view(pending).substr(0, eol));
            ++line_number;
            if (const auto* error = std::get_if<std::string>(&parsed)) {
                listener.Finish(last.value_or(system.clock.Now()));
                system.output.Error("relay-bus-monitor: " + name + ":" +
                                    std::to_string(line_number) + ": " + *error);
                return 1;
            }
            if (const auto* read = std::get_if<RecordedRead>(&parsed)) {
                recorder.Read(read->time, read->bytes);
                listener.Read(read->time, read->bytes);
                last = read->time;
            }
            pending.erase(0, std::min(eol + 1, pending.size()));
        }
        if (ended || system.stop_requested()) {
            break;
        }
        read_more();
    }
    listener.Finish(last.value_or(system.clock.Now()));
    return 0;
}

int ListenToInput(const Options& options, System& system, Recorder& recorder) {
    const bool standard = options.input == "-";
    const std::string name = standard ? "standard input" : options.input;
    std::unique_ptr<ByteInput> input = standard ? system.standard_input() : OpenFile(options.input);
    if (!input) {
        system.output.Error("relay-bus-monitor: cannot open " + options.input);
        return 1;
    }
    // A record starts with its header; anything that stops matching it is raw bytes.
    std::vector<std::uint8_t> first;
    const auto could_be_record = [&] {
        const std::size_t n = std::min(first.size(), kRecordMagic.size());
        return std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n),
                          kRecordMagic.begin());
    };
    while (first.size() < kRecordMagic.size() && could_be_record() && !system.stop_requested()) {
        auto piece = input->Read(kPollPeriod);
        if (!piece) {
            break;
        }
        first.insert(first.end(), piece->begin(), piece->end());
    }
    if (first.size() >= kRecordMagic.size() && could_be_record()) {
        return ListenToRecord(options, system, recorder, *input, name, std::move(first));
    }
    return ListenToRawInput(options, system, recorder, *input, std::move(first));
}

} // namespace

int Run(const Options& options, System& system) {
    if (options.help) {
        std::istringstream usage(kUsage);
        for (std::string line; std::getline(usage, line);) {
            system.output.Line(line);
        }
        return 0;
    }
    if (options.list_ports) {
        return ListPorts(system);
    }
    Recorder recorder(system.output);
    if (!recorder.Open(options.record)) {
        system.output.Error("relay-bus-monitor: cannot write " + options.record);
        return 1;
    }
    const int status = options.com ? ListenToPort(options, system, recorder)
                                   : ListenToInput(options, system, recorder);
    return recorder.Failed() ? 1 : status;
}

} // namespace monitor
