#pragma once
// The connection to the broker, through the Mosquitto client library (included by
// mqtt_client.cpp alone), driven from the line's thread: Loop waits for the broker's packets
// while the line is idle, hands messages and (re)connections to the callbacks, and connects
// again with backoff after the broker went away. One thread: libmosquitto 2.0 with its own
// network thread was seen to leave publishes queued for a whole keep-alive.

#include "plan/values.h"

#include <chrono>
#include <functional>
#include <string>

struct mosquitto;

namespace gateway {

struct MqttSettings {
    plan::Broker broker;
    std::string client_id;
    std::string user; // empty: none
    std::string password;
    std::string ca_file;    // for TLS; empty: the system's certificates
    std::string will_topic; // published by the broker when the connection is lost
    std::string will_payload;
};

class MqttClient {
  public:
    using OnMessage = std::function<void(std::string topic, std::string payload)>;
    using OnConnect = std::function<void()>;

    MqttClient(MqttSettings settings, OnMessage on_message, OnConnect on_connect);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts connecting; empty, or why the client cannot even try.
    std::string Start();
    // Sends what is queued and waits up to `most` for what the broker sends.
    void Loop(std::chrono::milliseconds most);
    void Subscribe(const std::string& topic);
    // While the broker is away a message is dropped: what is retained is published again on
    // the next connection.
    void Publish(const std::string& topic, const std::string& payload, bool retain);
    // Publishes, waits (a few seconds at most) until the broker has it, then disconnects
    // cleanly, so that the will is not sent.
    void PublishLastAndDisconnect(const std::string& topic, const std::string& payload);

  private:
    MqttSettings settings_;
    OnMessage on_message_;
    OnConnect on_connect_;
    mosquitto* client_ = nullptr;
    bool connected_ = false;
    int published_mid_ = -1; // the latest message the broker has taken
    std::chrono::steady_clock::time_point next_connect_{};
    std::chrono::seconds backoff_{};
};

} // namespace gateway
