/*
 * Keeps the relay page's state and enable masks in step with the channel buttons and enable boxes,
 * one bit per channel with channels numbered from 1. Each handler updates masks_ and the widgets,
 * then refreshes the preview last so that it reads the new masks.
 */
#include "relay/channel_panel.h"

#include "frame/frame.h"

namespace relay {

namespace {

constexpr std::uint32_t kAllChannels = 0xFFFF;

// Channels count from 1 and the widget arrays from 0, so channel 1 is index 0.
std::size_t Index(int channel) {
    return static_cast<std::size_t>(channel - 1);
}

std::string Caption(int channel, const char* state) {
    return "Channel " + std::to_string(channel) + " (" + state + ")";
}

} // namespace

std::string OnCaption(int channel) {
    return Caption(channel, "on");
}
std::string OffCaption(int channel) {
    return Caption(channel, "off");
}

void ChannelPanel::OnChannelClicked(int channel) {
    controls::PushButton& button = *c_.通道[Index(channel)];
    const std::uint32_t bit = frame::BitValue(channel - 1);
    // The button's caption decides the toggle, not the mask: an "on" caption clears the bit and
    // shows "off", and any other caption sets the bit and shows "on".
    if (button.caption() == OnCaption(channel)) {
        masks_.ChannelStates &= frame::Complement16(bit);
        button.setCaption(OffCaption(channel));
    } else {
        masks_.ChannelStates |= bit;
        button.setCaption(OnCaption(channel));
    }
    preview_.RefreshPreview();
}

void ChannelPanel::OnEnableClicked(int channel) {
    const std::uint32_t bit = frame::BitValue(channel - 1);
    if (c_.使能[Index(channel)]->checked()) {
        masks_.ChannelEnables |= bit;
    } else {
        masks_.ChannelEnables &= frame::Complement16(bit);
    }
    preview_.RefreshPreview();
}

void ChannelPanel::SetAllStates(bool on) {
    // All low 16 bits are written at once, so the loop only relabels the buttons.
    masks_.ChannelStates = on ? kAllChannels : 0;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        c_.通道[Index(channel)]->setCaption(on ? OnCaption(channel) : OffCaption(channel));
    }
    preview_.RefreshPreview();
}

void ChannelPanel::SetAllEnables(bool enabled) {
    masks_.ChannelEnables = enabled ? kAllChannels : 0;
    for (auto* box : c_.使能) {
        box->setChecked(enabled);
    }
    preview_.RefreshPreview();
}

void ChannelPanel::AllOn() {
    SetAllStates(true);
}
void ChannelPanel::AllOff() {
    SetAllStates(false);
}
void ChannelPanel::AllEnabled() {
    SetAllEnables(true);
}
void ChannelPanel::AllDisabled() {
    SetAllEnables(false);
}

} // namespace relay
