/*
 * Looks names up in the channel map: enabled means present and mapped to true, and the all-known
 * check asks this of each known name.
 */
#include "monitor/channel_set.hpp"

namespace tarnel::monitor {

bool isEnabled(const feed::ChannelSet& channels, std::string_view name) {
    const auto it = channels.find(name);
    return it != channels.end() && it->second;
}

bool allKnownEnabled(const feed::ChannelSet& channels) {
    for (const std::string_view name : feed::knownChannels) {
        // Returns at the first known name that is off or missing, so an empty set answers false.
        if (!isEnabled(channels, name)) return false;
    }
    return true;
}

}  // namespace tarnel::monitor
