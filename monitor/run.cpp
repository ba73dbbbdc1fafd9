// relay-bus-monitor: every frame on the line, decoded, timed and counted. It listens without
// ever writing; monitor/options.cpp has its command line. A read goes from here (the port, a
// raw byte stream or a record's lines) through monitor/listener.cpp, which decodes and counts
// it, to monitor/report.cpp, which words it.

#include "monitor/run.h"

#include "monitor/listener.h"
#include "monitor/rate_search.h"
#include "monitor/record.h"
#include "serial/library_loader.h"
#include "serial/pcomm_binding.h"
#include "serial/port_list.h"
#include "tool/port.h"
#include "tool/same_file.h"
#include "tool/stop_request.h"
#include "tool/utf8_path.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace monitor {
namespace {

// What a run has to say at its end, besides the counts.
struct Ending {
    // The exit status; the message, when there is one, is printed after the program's name.
    int status = 0;
    std::string message;
};

// Prints one line per COM port in the map, with its device when one is named. It returns 1 when
// the map cannot be read or standard output failed.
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
    return system.output.Failed() ? 1 : 0;
}

// The record file is opened only once the input is: a name that turns out to be the input
// itself is refused (exit 2) before anything is written to it.
struct RecordTarget {
    const Options& options;
    System& system;
    RecordWriter& writer;

    // 0 to go on, or the exit status.
    int Open(bool is_input) {
        if (options.record.empty()) {
            return 0;
        }
        // Opening would truncate the very input about to be read, so the run stops before the file
        // is touched.
        if (is_input) {
            system.output.Error("relay-bus-monitor: --record " + options.record +
                                " is the input; it would be written over as it is read");
            return 2;
        }
        if (!writer.Open(options.record)) {
            system.output.Error("relay-bus-monitor: cannot write " + options.record);
            return 1;
        }
        return 0;
    }
    bool WritesOver(const std::filesystem::path& path) const {
        // Compares files through tool::SameFile, not names, so another spelling of the same path
        // is still caught.
        return !options.record.empty() && tool::SameFile(tool::PathFromUtf8(options.record), path);
    }
};

// The device behind a COM number, where the port map names one (a path on Linux).
std::filesystem::path DeviceOf(int com, System& system) {
    std::vector<serial::ComPort> ports;
    // When the map cannot be read or lacks this number, no port matches and the path is empty.
    serial::ListComPorts(ports, system.port_map);
    const auto it = std::find_if(ports.begin(), ports.end(),
                                 [com](const serial::ComPort& port) { return port.number == com; });
    return it == ports.end() ? std::filesystem::path() : tool::PathFromUtf8(it->device);
}

Ending ListenToPort(const Options& options, System& system, RecordTarget& record) {
    tool::Port port(system.pcomm);
    // The port opens first, so a port that cannot be opened never creates or empties the record
    // file.
    if (std::string error = port.Open(*options.com, options.baud); !error.empty()) {
        return {1, error};
    }
    if (const int status = record.Open(record.WritesOver(DeviceOf(*options.com, system)));
        status != 0) {
        return {status, {}};
    }
    int failure = 0;
    // Without an automatic search, or when it finds nothing, this keeps the given rate and no
    // reads.
    RateFound found{options.baud, {}};
    if (options.baud_auto) {
        if (auto searched =
                SearchRate(port, system.clock, system.output, system.stop_requested, failure)) {
            found = std::move(*searched);
            system.output.Error("relay-bus-monitor: frames with good CRCs at " +
                                std::to_string(found.baud) + " baud; listening at that rate");
        } else if (failure != 0) {
            return {1, port.Failure(failure)};
        } else if (!system.stop_requested()) {
            system.output.Error("relay-bus-monitor: no rate brought frames with good CRCs within " +
                                std::to_string(kListenPerRate.count()) + " s; listening at " +
                                std::to_string(options.baud) + " baud");
        }
        // The port is set again even after a search that found nothing, because the search leaves
        // the port at the last rate it tried.
        if (const std::string error = port.SetRate(found.baud); !error.empty()) {
            return {1, error};
        }
    }
    // The header and then the reads heard during the search come first, so the record keeps the
    // order in which bytes were heard.
    record.writer.Header(found.baud);
    Listener listener({found.baud, options.json}, system.output);
    for (const TimedRead& read : found.reads) { // heard while the rate was searched for
        record.writer.Read(read.time.wall, read.bytes);
        listener.Read(read.time, read.bytes);
    }
    std::vector<std::uint8_t> bytes;
    // The loop ends on a stop request, a failed write to standard output, or a read error kept in
    // `failure`.
    while (!system.stop_requested() && !system.output.Failed()) {
        bytes.clear();
        if (const int got = port.Read(bytes, kReadBuffer); got < 0) {
            failure = got;
            break;
        }
        // One Instant stamps both the record and the listener, so their times agree.
        const tool::Instant now = system.clock.Now();
        record.writer.Read(now.wall, bytes);
        listener.Read(now, bytes);
        system.clock.Sleep(kPollPeriod);
    }
    // The listener is finished even after a read failure, before that failure is returned.
    listener.Finish(system.clock.Now());
    if (failure != 0) {
        return {1, port.Failure(failure)};
    }
    return {};
}

// Raw bytes, each piece stamped with the time it was read.
Ending ListenToRawInput(const Options& options, System& system, RecordWriter& writer,
                        ByteInput& input, std::vector<std::uint8_t> first) {
    // A raw stream brings no header, so the record's header takes the given baud.
    writer.Header(options.baud);
    Listener listener({options.baud, options.json}, system.output);
    // The bytes already read while telling a record from raw input come first, stamped with the
    // current time.
    std::optional<std::vector<std::uint8_t>> piece = std::move(first);
    while (piece && !system.stop_requested() && !system.output.Failed()) {
        const tool::Instant now = system.clock.Now();
        writer.Read(now.wall, *piece);
        listener.Read(now, *piece);
        piece = input.Read(kPollPeriod);
    }
    listener.Finish(system.clock.Now());
    return {};
}

// A record, line by line, each read at its recorded time, which decides the gaps and time-outs
// too (the listener takes a time that goes back as no time passed).
Ending ListenToRecord(const Options& options, System& system, RecordWriter& writer,
                      ByteInput& input, const std::string& name, std::vector<std::uint8_t> first) {
    RecordReader reader;
    // These first bytes already start with the whole record magic.
    reader.Add(std::string_view(reinterpret_cast<const char*>(first.data()), first.size()));
    std::optional<Listener> listener;
    std::optional<tool::Instant> last;
    Ending ending;
    bool ended = false;
    while (!system.output.Failed()) {
        // Every item the whole lines so far can give is taken before more text is read.
        while (auto item = reader.Next()) {
            if (const auto* start = std::get_if<RecordStart>(&*item)) {
                // A baud given on the command line overrides the record's own rate.
                const unsigned baud = options.baud_given ? options.baud : start->baud;
                writer.Header(baud);
                listener.emplace(ListenerSettings{baud, options.json}, system.output);
            } else if (const auto* read = std::get_if<RecordedRead>(&*item)) {
                // The steady time comes from the recorded wall clock's microseconds, so gaps and
                // time-outs follow the record, not the speed of replay.
                const tool::Instant time{std::chrono::microseconds(read->time.unix_us), read->time};
                writer.Read(read->time, read->bytes);
                listener->Read(time, read->bytes);
                last = time;
            } else {
                const auto& error = std::get<RecordError>(*item);
                // The message reads like "name:5: not a time: ...", with the line number as
                // RecordReader counted it.
                ending = {1, name + ":" + std::to_string(error.line) + ": " + error.what};
            }
        }
        // ended means End was called and one last round of Next has already run.
        if (ending.status != 0 || ended || system.stop_requested()) {
            break;
        }
        if (auto piece = input.Read(kPollPeriod)) {
            reader.Add(
                std::string_view(reinterpret_cast<const char*>(piece->data()), piece->size()));
        } else {
            reader.End(); // once more round, for the last line
            ended = true;
        }
    }
    if (listener) {
        // Finishing at the last recorded time lets a replay end at its own time; the clock is used
        // only when no read came.
        listener->Finish(last.value_or(system.clock.Now()));
    }
    return ending;
}

Ending ListenToInput(const Options& options, System& system, RecordTarget& record) {
    const bool standard = options.input == "-";
    const std::string name = standard ? "standard input" : options.input;
    std::unique_ptr<ByteInput> input = standard ? system.standard_input() : OpenFile(options.input);
    if (!input) {
        return {1, "cannot open " + options.input};
    }
    const bool is_input = !options.record.empty() &&
                          (standard ? tool::IsStandardInput(tool::PathFromUtf8(options.record))
                                    : record.WritesOver(tool::PathFromUtf8(options.input)));
    if (const int status = record.Open(is_input); status != 0) {
        return {status, {}};
    }
    // A record starts with its header; anything that stops matching it is raw bytes.
    std::vector<std::uint8_t> first;
    // Only as many bytes as have arrived are compared, so a partial prefix of the magic still
    // counts.
    const auto could_be_record = [&] {
        const std::size_t n = std::min(first.size(), kRecordMagic.size());
        return std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n),
                          kRecordMagic.begin());
    };
    // Reading stops once the bytes stop matching the magic, once enough have arrived, or when
    // input ends.
    while (first.size() < kRecordMagic.size() && could_be_record() && !system.stop_requested()) {
        auto piece = input->Read(kPollPeriod);
        if (!piece) {
            break;
        }
        first.insert(first.end(), piece->begin(), piece->end());
    }
    // A file holding only "# relay" ends before the magic is whole and is read as raw bytes.
    if (first.size() >= kRecordMagic.size() && could_be_record()) {
        return ListenToRecord(options, system, record.writer, *input, name, std::move(first));
    }
    return ListenToRawInput(options, system, record.writer, *input, std::move(first));
}

} // namespace

int Run(const Options& options, System& system) {
    if (options.help) {
        std::istringstream usage(kUsage);
        for (std::string line; std::getline(usage, line);) {
            system.output.Line(line);
        }
        return system.output.Failed() ? 1 : 0;
    }
    if (options.list_ports) {
        return ListPorts(system);
    }
    RecordWriter writer(system.output);
    RecordTarget record{options, system, writer};
    // A COM number selects the port; otherwise the input is a file or "-".
    Ending ending = options.com ? ListenToPort(options, system, record)
                                : ListenToInput(options, system, record);
    // A failed standard output replaces any other ending, since the counts could not be written.
    if (system.output.Failed()) {
        ending = {1, "cannot write to standard output; stopped"};
    }
    if (!ending.message.empty()) {
        system.output.Error("relay-bus-monitor: " + ending.message);
    }
    // A failed record write turns an otherwise successful run into 1 but never hides another
    // status.
    return ending.status == 0 && writer.Failed() ? 1 : ending.status;
}

int Main(const std::vector<std::string>& args) {
    tool::StreamOutput output(tool::StandardOutput(), tool::StandardError(), tool::kLineEnd);
    const std::vector<std::string_view> views(args.begin(), args.end());
    const ParsedOptions parsed = ParseOptions(views);
    if (!parsed.options) {
        output.Error("relay-bus-monitor: " + parsed.error);
        output.Error("usage: relay-bus-monitor COM<N> [--baud RATE] [--json] [--record FILE]");
        output.Error("       relay-bus-monitor FILE|- [--baud RATE] [--json] [--record FILE]");
        output.Error("       relay-bus-monitor --list-ports | --help");
        // Command line errors exit with 2, the same status as a record that would overwrite the
        // input.
        return 2;
    }
    serial::PcommBinding pcomm(
        serial::SystemLibraryLoader(), serial::LibraryCandidates(serial::ProgramFolder()),
        [&output](const std::string& message) { output.Error("relay-bus-monitor: " + message); });
    tool::SystemClock clock;
    tool::CatchStopRequests();
    System system{output,       clock, pcomm, serial::SystemPortMap(), tool::StopRequested,
                  StandardInput};
    const int status = Run(*parsed.options, system);
    // Called after Run, matching CatchStopRequests before it.
    tool::Stopped();
    return status;
}

} // namespace monitor
