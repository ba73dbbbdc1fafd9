#pragma once
// What the broker's callbacks hand to the line's loop: messages as they came, and word that a
// connection was (re)made.

#include <chrono>
#include <deque>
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
        messages_.push_back(
            {std::move(topic), std::move(payload), std::chrono::steady_clock::now()});
    }
    void Connected() { connected_ = true; }
    std::vector<Message> Take() {
        std::vector<Message> taken(std::make_move_iterator(messages_.begin()),
                                   std::make_move_iterator(messages_.end()));
        messages_.clear();
        return taken;
    }
    // Whether a connection was made since the last call.
    bool TakeConnected() { return std::exchange(connected_, false); }

  private:
    std::deque<Message> messages_;
    bool connected_ = false;
};

} // namespace gateway
