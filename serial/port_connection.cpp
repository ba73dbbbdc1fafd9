/*
 * Implements the COM group's handlers over a Pcomm and a shared PortState. TogglePort opens the
 * selected port or closes the open one. Opening sets the line mode, timeouts and the receive
 * timer. Each timer tick drains the waiting bytes into one hex log line. PortWriter sends bytes to
 * whatever PortId holds.
 */
#include "serial/port_connection.h"

#include "frame/hex_text.h"
#include "frame/text_number.h"
#include "platform/pcomm/sio.h"
#include "serial/baud_code.h"

#include <algorithm>
#include <string>
#include <vector>

namespace serial {

namespace {

constexpr const char* kLineEnd = "\r\n";

} // namespace

void PortConnection::TogglePort() {
    if (state_.PortOpen != 0) {
        Close();
    } else {
        Open();
    }
}

void PortConnection::Close() {
    pcomm_.sio_close(state_.PortId);
    state_.PortOpen = 0;
    // Close does not stop the timer; PollReceive returns at once once PortOpen is 0.
    c_.按钮_开关端口.setCaption(kStartCaption);
    c_.编辑框_显示.append(std::string("port close") + kLineEnd);
    state_.PortId = -1;
}

void PortConnection::Open() {
    if (c_.组合框_串口.count() == 0) {
        c_.messages.show("No available serial port", kInfoTitle);
        return;
    }
    const std::string port_text = controls::SelectedText(c_.组合框_串口);
    const int baud = frame::TextToInt(controls::SelectedText(c_.组合框_波特率));
    // The number follows the three-letter prefix: "COM7" gives 7, and text of three characters or
    // fewer gives 0.
    const int port =
        port_text.size() > 3 ? frame::TextToInt(std::string_view(port_text).substr(3)) : 0;
    state_.PortId = port;
    const int result = pcomm_.sio_open(state_.PortId);
    if (result != 0) {
        // The error code is appended straight after the text. PortId keeps the number that failed.
        c_.messages.show("Failed to open serial port" + std::to_string(result), kInfoTitle);
        return;
    }
    // The results of the mode and timeout calls are not checked; the port counts as open once
    // sio_open returns 0.
    pcomm_.sio_ioctl(state_.PortId, BaudCode(baud), sio::kMode8N1);
    pcomm_.sio_SetReadTimeouts(state_.PortId, 1000, 0);
    state_.PortOpen = 1;
    c_.按钮_开关端口.setCaption(kCloseCaption);
    c_.编辑框_显示.append("port opened: " + port_text + " " + std::to_string(baud) + kLineEnd);
    c_.时钟_接收数据.setPeriod(kPollPeriodMs);
}

void PortConnection::PollReceive() {
    if (state_.PortOpen == 0) {
        return;
    }
    const int waiting = pcomm_.sio_iqueue(state_.PortId);
    if (waiting <= 0) {
        return;
    }
    const auto asked = static_cast<std::size_t>(waiting);
    // The buffer only grows, so a large burst keeps its capacity for later ticks.
    if (buffer_.size() < asked) {
        buffer_.resize(asked);
    }
    // Zeros, as a fresh buffer: a library that fills less than it claims shows no older bytes.
    std::fill_n(buffer_.begin(), asked, '\0');
    const int got = pcomm_.sio_read(state_.PortId, buffer_.data(), waiting);
    if (got <= 0) {
        return;
    }
    // A library that claims more than it was asked for cannot make us read past what it filled.
    const auto count = std::min(static_cast<std::size_t>(got), asked);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    line_.clear();
    frame::AppendHexText({bytes, count}, line_);
    line_ += kLineEnd;
    c_.编辑框_显示.append(line_);
    c_.编辑框_显示.caretToEnd();
}

void PortWriter::Write(std::span<const std::uint8_t> bytes) {
    // Copied because sio_write takes a mutable char pointer. The size is narrowed to int.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    pcomm_.sio_write(state_.PortId, buffer.data(), static_cast<int>(buffer.size()));
}

} // namespace serial
