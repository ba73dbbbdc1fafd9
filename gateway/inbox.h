#pragma once
// What the broker's thread hands to the line's thread: messages as they came, and word that a
// connection was (re)made. The line's thread waits here while it has nothing to do.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gateway {

struct Message {
    std::string topic;
    std::string payload;
    std::chrono::steady_clock::time_point at;
};

class Inbox {
  public:
    void Push(std::string topic, std::string payload) {
        {
            const std::lock_guard lock(mutex_);
            messages_.push_back(
                {std::move(topic), std::move(payload), std::chrono::steady_clock::now()});
        }
        wake_.notify_one();
    }
    void Connected() {
        {
            const std::lock_guard lock(mutex_);
            connected_ = true;
        }
        wake_.notify_one();
    }
    // Returns once something came, or after `most`.
    void Wait(std::chrono::steady_clock::duration most) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, most, [this] { return !messages_.empty() || connected_; });
    }
    std::vector<Message> Take() {
        const std::lock_guard lock(mutex_);
        std::vector<Message> taken(std::make_move_iterator(messages_.begin()),
                                   std::make_move_iterator(messages_.end()));
        messages_.clear();
        return taken;
    }
    // Whether a connection was made since the last call.
    bool TakeConnected() {
        const std::lock_guard lock(mutex_);
        return std::exchange(connected_, false);
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> messages_;
    bool connected_ = false;
};

} // namespace gateway
