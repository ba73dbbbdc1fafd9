/*
 * Tallies bus traffic per address. Each decoded frame is judged as an answer to the request
 * waiting at its address, as a broadcast, or as a new request that then waits in turn. Dropped
 * frames count as CRC errors, incomplete frames or unframed bytes. Expire turns requests that
 * waited too long into unanswered ones, and EndOfInput counts those still left as waiting. Frames
 * and drops both feed a per-second tally that can flag a likely wrong rate.
 */
#include "monitor/counts.h"

#include "bus/layout.h"
#include "bus/role.h"

#include <algorithm>

namespace monitor {

void BusCounts::Expire(bus::ReadTime now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        // A request older than the answer timeout counts as unanswered and stops waiting, so a
        // later frame can no longer be matched as its answer.
        if (now - it->second.time > answer_timeout_) {
            ++counts_.addresses[it->first].unanswered;
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

Classified BusCounts::Frame(const bus::Decoded& frame, bus::ReadTime time) {
    Judge(time, false);
    const bus::Byte address = frame.bytes[0];
    AddressCounts& counts = counts_.addresses[address];
    const std::vector<bus::Message> readings = bus::Readings(frame.bytes);
    // Only a request waiting at the frame's own address can be answered; the first reading that
    // answers it ends the wait.
    if (const auto it = waiting_.find(address); it != waiting_.end()) {
        for (const bus::Message& reading : readings) {
            if (bus::Answers(reading, frame.bytes, it->second.request, it->second.bytes)) {
                waiting_.erase(it);
                ++counts.answers;
                return {FrameKind::Answer, reading};
            }
        }
    }
    const auto request = std::find_if(readings.begin(), readings.end(), [](const auto& reading) {
        return bus::RoleOf(reading) != bus::Role::Answer;
    });
    // Every reading has the answer role, yet none matched a waiting request: the frame is counted
    // as an answer and returned with its third field set.
    if (request == readings.end()) {
        ++counts.answers;
        return {FrameKind::Answer, readings.front(), true};
    }
    ++counts.requests;
    // Address 0 leaves no request waiting, so a broadcast never waits for an answer.
    if (address == 0) {
        return {FrameKind::Broadcast, *request};
    }
    if (waiting_.contains(address)) {
        ++counts.unanswered; // the request before it got no answer
    }
    // A new request replaces the older one at this address and keeps the frame's bytes, which a
    // later answer is matched against.
    waiting_[address] = {frame.bytes, *request, time};
    return {FrameKind::Request, *request};
}

bus::Dropped AsHeard(bus::Dropped dropped) {
    // A drop whose first byte is above the largest device address is reported with an Unknown
    // fault, so it counts as unframed bytes.
    if (dropped.fault != bus::Fault::Unknown && dropped.bytes[0] > bus::kMaxDeviceAddress) {
        dropped.fault = bus::Fault::Unknown;
    }
    return dropped;
}

void BusCounts::Judge(bus::ReadTime time, bool damaged) {
    // The tallies start over at each new whole second of read time. For example, 4 damaged and 3
    // good in one second set the flag, while 4 and 4 do not; nothing here clears it once it is
    // set.
    const auto second = std::chrono::floor<std::chrono::seconds>(time);
    if (second != second_) {
        second_ = second;
        good_in_second_ = 0;
        damaged_in_second_ = 0;
    }
    (damaged ? damaged_in_second_ : good_in_second_) += 1;
    // A frame or two damaged is noise on the pair; most of a second's, the wrong rate.
    constexpr std::uint64_t kFewest = 4;
    if (damaged_in_second_ >= kFewest && damaged_in_second_ > good_in_second_) {
        counts_.other_rate_likely = true;
    }
}

void BusCounts::Dropped(const bus::Dropped& dropped, bus::ReadTime time) {
    Judge(time, true);
    switch (dropped.fault) {
    case bus::Fault::BadCrc:
        ++counts_.addresses[dropped.bytes[0]].crc_errors;
        break;
    case bus::Fault::Incomplete:
        ++counts_.incomplete;
        break;
    case bus::Fault::Unknown:
        counts_.unframed_bytes += dropped.bytes.size();
        break;
    }
}

void BusCounts::EndOfInput() {
    // Requests still waiting when input ends count as waiting rather than unanswered.
    for (const auto& [address, request] : waiting_) {
        ++counts_.addresses[address].waiting;
    }
    waiting_.clear();
}

} // namespace monitor
