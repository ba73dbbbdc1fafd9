#pragma once
// A serial line in memory on a fake clock: each frame written may bring bytes back, each after
// a delay, as devices would answer; a read gets what has arrived by the clock's time.

#include "frame/frame.h"
#include "platform/pcomm/sio.h"
#include "serial/pcomm.h"
#include "tests/fakes/fake_tool.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace fakes {

struct Arrival {
    std::chrono::milliseconds after; // from the moment the frame was written
    frame::Frame bytes;
};

class ScriptedLine final : public serial::Pcomm {
  public:
    explicit ScriptedLine(FakeClock& clock) : clock_(clock) {}

    // What the line brings back for each frame written (its number, from 0, and its bytes).
    std::function<std::vector<Arrival>(std::size_t, const frame::Frame&)> respond;
    // Writes from this one on fail (the adapter is gone); -1: never.
    int fail_from_write = -1;
    // What opening the port gives: SIO_OK, or a failure's code.
    int open_result = SIO_OK;

    std::vector<frame::Frame> writes;
    std::vector<int> baud_codes; // each sio_ioctl's

    int sio_open(int) override { return open_result; }
    int sio_ioctl(int, int baud, int) override {
        baud_codes.push_back(baud);
        return SIO_OK;
    }
    int sio_SetReadTimeouts(int, int, int) override { return SIO_OK; }
    int sio_iqueue(int) override {
        if (failed_) {
            return SIO_ERR_IO;
        }
        int waiting = 0;
        for (const auto& [at, bytes] : coming_) {
            if (at <= clock_.steady_us) {
                waiting += static_cast<int>(bytes.size());
            }
        }
        return waiting;
    }
    int sio_read(int, char* buf, int len) override {
        int got = 0;
        while (!coming_.empty() && coming_.front().first <= clock_.steady_us && got < len) {
            auto& bytes = coming_.front().second;
            const auto n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(len - got));
            std::copy_n(bytes.begin(), n, buf + got);
            got += static_cast<int>(n);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            if (bytes.empty()) {
                coming_.pop_front();
            }
        }
        return got;
    }
    int sio_write(int, char* buf, int len) override {
        if (fail_from_write >= 0 && static_cast<int>(writes.size()) >= fail_from_write) {
            failed_ = true;
            return SIO_ERR_IO;
        }
        writes.emplace_back(buf, buf + len);
        if (respond) {
            for (Arrival& arrival : respond(writes.size() - 1, writes.back())) {
                coming_.push_back(
                    {clock_.steady_us + std::chrono::microseconds(arrival.after).count(),
                     std::move(arrival.bytes)});
            }
            std::stable_sort(coming_.begin(), coming_.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return len;
    }
    int sio_close(int) override { return SIO_OK; }

  private:
    FakeClock& clock_;
    std::deque<std::pair<std::int64_t, frame::Frame>> coming_; // arrival time (us), bytes
    bool failed_ = false;
};

} // namespace fakes
