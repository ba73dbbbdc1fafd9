#pragma once
// A Mosquitto broker of the test's own on a free port of 127.0.0.1, with its own configuration
// file, and a client that records every message it sees, for tests against the real thing.

#include "tests/support/process.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A port nobody listens on now.
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(fd);
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

inline bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

class Broker {
  public:
    // `extra`: more lines for its configuration (a TLS listener, a password file).
    Broker(const std::filesystem::path& folder, int port = FreePort(), std::string extra = "")
        : folder_(folder), port_(port), extra_(std::move(extra)) {
        Start();
    }
    void Start() {
        const auto conf = folder_ / ("mosquitto-" + std::to_string(port_) + ".conf");
        std::ofstream(conf) << (extra_.empty() ? "listener " + std::to_string(port_) +
                                                     " 127.0.0.1\nallow_anonymous true\n"
                                               : extra_)
                            << "persistence false\nuser root\nlog_type all\nlog_dest file "
                            << (folder_ / ("mosquitto-" + std::to_string(port_) + ".log")).string()
                            << "\n";
        process_ = std::make_unique<Process>(
            "/usr/sbin/mosquitto", std::vector<std::string>{"-c", conf.string()}, folder_);
        const auto deadline = std::chrono::steady_clock::now() + kProcessWatchdog;
        while (!Accepts(port_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void Stop() { process_.reset(); }
    // What it logged so far.
    std::string Log() const {
        std::ifstream file(folder_ / ("mosquitto-" + std::to_string(port_) + ".log"));
        return {std::istreambuf_iterator<char>(file), {}};
    }
    int port() const { return port_; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  private:
    std::filesystem::path folder_;
    int port_;
    std::string extra_;
    std::unique_ptr<Process> process_;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// Subscribes to everything under `filter` and keeps what comes, in order (on libmosquitto's
// thread); publishes from the test's thread through a second connection of its own that waits
// for the broker's acknowledgement, since libmosquitto 2.0 can leave a message published from
// another thread than its loop's queued until its next keep-alive.
class MqttPeer {
  public:
    explicit MqttPeer(int port, const std::string& filter = "#") {
        static const int initialised = mosquitto_lib_init();
        (void)initialised;
        client_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* peer = static_cast<MqttPeer*>(self);
                {
                    const std::lock_guard lock(peer->mutex_);
                    peer->received_.push_back({m->topic,
                                               std::string(static_cast<const char*>(m->payload),
                                                           static_cast<std::size_t>(m->payloadlen)),
                                               m->retain});
                }
                peer->changed_.notify_all();
            });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            auto* peer = static_cast<MqttPeer*>(self);
            {
                const std::lock_guard lock(peer->mutex_);
                peer->subscribed_ = true;
            }
            peer->changed_.notify_all();
        });
        mosquitto_connect(client_, "127.0.0.1", port, 30);
        mosquitto_subscribe(client_, nullptr, filter.c_str(), 1);
        mosquitto_loop_start(client_);
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kProcessWatchdog, [this] { return subscribed_; });
        }
        publisher_ = mosquitto_new(nullptr, true, this);
        mosquitto_publish_callback_set(publisher_, [](mosquitto*, void* self, int mid) {
            static_cast<MqttPeer*>(self)->acknowledged_ = mid;
        });
        mosquitto_connect_callback_set(publisher_, [](mosquitto*, void* self, int rc) {
            static_cast<MqttPeer*>(self)->publisher_connected_ = rc == 0;
        });
        mosquitto_connect(publisher_, "127.0.0.1", port, 30);
        const auto deadline = std::chrono::steady_clock::now() + kProcessWatchdog;
        while (!publisher_connected_ && std::chrono::steady_clock::now() < deadline &&
               mosquitto_loop(publisher_, 10, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    ~MqttPeer() {
        mosquitto_disconnect(publisher_);
        mosquitto_destroy(publisher_);
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    MqttPeer(const MqttPeer&) = delete;
    MqttPeer& operator=(const MqttPeer&) = delete;

    void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        int mid = 0;
        mosquitto_publish(publisher_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain);
        const auto deadline = std::chrono::steady_clock::now() + kProcessWatchdog;
        while (acknowledged_ != mid && std::chrono::steady_clock::now() < deadline &&
               mosquitto_loop(publisher_, 10, 1) == MOSQ_ERR_SUCCESS) {
        }
    }

    // The first message from `from` on (an index into all received) that `match` takes; waits
    // for it up to the watchdog. Its index, or -1.
    int WaitFor(const std::function<bool(const Received&)>& match, std::size_t from = 0) {
        std::unique_lock lock(mutex_);
        int found = -1;
        changed_.wait_for(lock, kProcessWatchdog, [&] {
            for (std::size_t i = from; i < received_.size(); ++i) {
                if (match(received_[i])) {
                    found = static_cast<int>(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The next message on `topic` whose payload holds `part`, from `from` on.
    int WaitFor(const std::string& topic, const std::string& part, std::size_t from = 0) {
        return WaitFor(
            [&](const Received& r) {
                return r.topic == topic && r.payload.find(part) != std::string::npos;
            },
            from);
    }
    std::vector<Received> All() {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    std::size_t Count() {
        const std::lock_guard lock(mutex_);
        return received_.size();
    }

  private:
    mosquitto* client_ = nullptr;
    mosquitto* publisher_ = nullptr;
    int acknowledged_ = -1; // the publisher's latest message the broker has taken
    bool publisher_connected_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    bool subscribed_ = false;
};

} // namespace test_support
