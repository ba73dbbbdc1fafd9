#include "gateway/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace gateway {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kReconnectFirstSeconds = 1;
constexpr unsigned kReconnectMostSeconds = 30;
constexpr int kQos = 1;
constexpr auto kLastPublishWait = std::chrono::seconds(3);

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

} // namespace

MqttClient::MqttClient(MqttSettings settings, OnMessage on_message, OnConnect on_connect)
    : settings_(std::move(settings)), on_message_(std::move(on_message)),
      on_connect_(std::move(on_connect)) {
    static Library library;
    client_ = mosquitto_new(settings_.client_id.c_str(), true, this);
}

MqttClient::~MqttClient() {
    if (client_ != nullptr) {
        mosquitto_destroy(client_);
    }
}

std::string MqttClient::Start() {
    if (client_ == nullptr) {
        return "cannot make an MQTT client";
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Every state of a module goes out at once: no limit on messages awaiting acknowledgement.
    mosquitto_max_inflight_messages_set(client_, 0);
    // A state goes out the moment its module confirmed it, not after the previous packet's
    // acknowledgement.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client_, [](mosquitto*, void* self, int rc) {
        auto* client = static_cast<MqttClient*>(self);
        if (rc == 0) {
            client->connected_ = true;
            client->backoff_ = {};
            client->on_connect_();
        }
    });
    mosquitto_disconnect_callback_set(client_, [](mosquitto*, void* self, int) {
        static_cast<MqttClient*>(self)->connected_ = false;
    });
    mosquitto_message_callback_set(
        client_, [](mosquitto*, void* self, const mosquitto_message* message) {
            static_cast<MqttClient*>(self)->on_message_(
                message->topic, std::string(static_cast<const char*>(message->payload),
                                            static_cast<std::size_t>(message->payloadlen)));
        });
    mosquitto_publish_callback_set(client_, [](mosquitto*, void* self, int mid) {
        static_cast<MqttClient*>(self)->published_mid_ = mid;
    });
    if (!settings_.user.empty() &&
        mosquitto_username_pw_set(client_, settings_.user.c_str(), settings_.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        return "cannot set the broker's user and password";
    }
    if (settings_.broker.tls) {
        const int tls = mosquitto_tls_set(
            client_, settings_.ca_file.empty() ? nullptr : settings_.ca_file.c_str(),
            settings_.ca_file.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (tls != MOSQ_ERR_SUCCESS) {
            return std::string("cannot use TLS: ") + mosquitto_strerror(tls);
        }
    }
    if (!settings_.will_topic.empty()) {
        mosquitto_will_set(client_, settings_.will_topic.c_str(),
                           static_cast<int>(settings_.will_payload.size()),
                           settings_.will_payload.data(), kQos, true);
    }
    // A broker that is not there yet is tried again by Loop, as after losing it.
    mosquitto_connect_async(client_, settings_.broker.host.c_str(), settings_.broker.port,
                            kKeepAliveSeconds);
    return {};
}

void MqttClient::Loop(std::chrono::milliseconds most) {
    const int rc = mosquitto_loop(client_, static_cast<int>(most.count()), 1);
    if (rc == MOSQ_ERR_SUCCESS) {
        return;
    }
    // Not connected: mosquitto_loop returned at once.
    connected_ = false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_connect_) {
        backoff_ = std::clamp(backoff_ * 2, std::chrono::seconds(kReconnectFirstSeconds),
                              std::chrono::seconds(kReconnectMostSeconds));
        next_connect_ = now + backoff_;
        mosquitto_reconnect_async(client_);
        return;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(most, next_connect_ - now));
}

void MqttClient::Subscribe(const std::string& topic) {
    mosquitto_subscribe(client_, nullptr, topic.c_str(), kQos);
}

void MqttClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
    // QoS 0: over one TCP connection nothing is lost while it lasts, what is retained is
    // published again on the next, and the broker's acknowledgement of every state would hold
    // the next command back behind Nagle's algorithm on its side (about 40 ms a command).
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 0, retain);
}

void MqttClient::PublishLastAndDisconnect(const std::string& topic, const std::string& payload) {
    int mid = 0;
    if (connected_ &&
        mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, true) == MOSQ_ERR_SUCCESS) {
        const auto deadline = std::chrono::steady_clock::now() + kLastPublishWait;
        while (connected_ && published_mid_ != mid && std::chrono::steady_clock::now() < deadline) {
            Loop(std::chrono::milliseconds(10));
        }
    }
    mosquitto_disconnect(client_);
    mosquitto_loop(client_, 0, 1);
}

} // namespace gateway
