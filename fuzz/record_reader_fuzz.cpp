// The record reader on any text, in pieces of any size:
// - it gives the header first, then reads, and stops at its first error, which names a line
//   that exists (1 for the header) and says what is wrong;
// - every read it gives is written back by the record writer as a line that reads the same;
// - the pieces the text comes in change nothing: fed whole, it gives the same items.
//
// Input: one byte that sets the piece sizes, then the text.

#include "fuzz/fuzz_check.h"
#include "monitor/record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

struct Item {
    int kind; // 0 start, 1 read, 2 error
    unsigned baud = 0;
    monitor::RecordedRead read;
    std::size_t line = 0;
    bool operator==(const Item&) const = default;
};

// Fed in pieces of sizes drawn from `random`, or whole when it is 0.
std::vector<Item> ReadAll(std::string_view text, std::uint32_t random) {
    monitor::RecordReader reader;
    std::vector<Item> items;
    const auto take = [&] {
        while (auto item = reader.Next()) {
            if (const auto* start = std::get_if<monitor::RecordStart>(&*item)) {
                items.push_back({0, start->baud, {}, 0});
            } else if (const auto* read = std::get_if<monitor::RecordedRead>(&*item)) {
                items.push_back({1, 0, *read, 0});
            } else {
                const auto& error = std::get<monitor::RecordError>(*item);
                FUZZ_CHECK(!error.what.empty());
                items.push_back({2, 0, {}, error.line});
            }
        }
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t piece = text.size();
        if (random != 0) {
            random = random * 1103515245u + 12345u;
            piece = std::min<std::size_t>(1 + (random >> 16) % 97, text.size() - at);
        }
        reader.Add(text.substr(at, piece));
        at += piece;
        take();
    }
    reader.End();
    take();
    return items;
}

// The record keeps milliseconds.
std::int64_t FloorMs(std::int64_t us) {
    return us / 1000 - (us % 1000 < 0 ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<Item> items = ReadAll(text, data[0] | 1u);
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        FUZZ_CHECK((item.kind == 0) == (i == 0 && item.kind != 2)); // a header first, once
        FUZZ_CHECK(item.kind != 2 || i + 1 == items.size());        // nothing after an error
        if (item.kind == 0) {
            FUZZ_CHECK(item.baud > 0);
        }
        if (item.kind == 1) {
            FUZZ_CHECK(!item.read.bytes.empty());
            const std::string line = monitor::RecordLine(item.read.time, item.read.bytes);
            const auto again = monitor::ParseRecordLine(line);
            const auto* read = std::get_if<monitor::RecordedRead>(&again);
            FUZZ_CHECK(read != nullptr && read->bytes == item.read.bytes &&
                       FloorMs(read->time.unix_us) == FloorMs(item.read.time.unix_us) &&
                       read->time.utc_offset_minutes == item.read.time.utc_offset_minutes);
        }
        if (item.kind == 2) {
            FUZZ_CHECK(item.line >= 1 && item.line <= lines);
        }
    }
    FUZZ_CHECK(items == ReadAll(text, 0));
    return 0;
}
