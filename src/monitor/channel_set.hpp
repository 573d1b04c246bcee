#pragma once
// Questions about the channel set that filtering, the keys and the screens
// all ask: a name without an entry counts as disabled.

#include <string_view>

#include "feed/channels.hpp"

namespace tarnel::monitor {

bool isEnabled(const feed::ChannelSet& channels, std::string_view name);

// Each of the five known channels is enabled; other names do not matter.
bool allKnownEnabled(const feed::ChannelSet& channels);

}  // namespace tarnel::monitor
