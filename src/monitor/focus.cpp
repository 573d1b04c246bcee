#include "monitor/focus.hpp"

#include "monitor/channel_set.hpp"

namespace tarnel::monitor {

namespace {

// Entries of names outside the known five are left as they are.
void showOnly(feed::ChannelSet& channels, std::string_view name) {
    for (const std::string_view known : feed::knownChannels) {
        channels.insert_or_assign(std::string(known), known == name);
    }
}

void setAllKnown(feed::ChannelSet& channels, bool enabled) {
    for (const std::string_view known : feed::knownChannels) channels.insert_or_assign(std::string(known), enabled);
}

}  // namespace

void focusChannel(model& m, std::string_view name) {
    if (m.focused && isEnabled(m.channels, name)) {
        unfocus(m);
        return;
    }
    // A move from one focused channel to another keeps the set saved by the
    // first digit: esc still goes back to what was there before any focus.
    if (!m.focused) m.prevChannels = m.channels;
    showOnly(m.channels, name);
    m.focused = true;
}

void unfocus(model& m) {
    if (m.prevChannels) m.channels = std::move(*m.prevChannels);
    m.prevChannels.reset();
    m.focused = false;
}

void toggleAll(model& m) {
    if (m.focused) {
        unfocus(m);
        return;
    }
    setAllKnown(m.channels, !allKnownEnabled(m.channels));
}

}  // namespace tarnel::monitor
