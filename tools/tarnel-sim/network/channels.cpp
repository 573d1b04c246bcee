/*
 * Turns a comma-separated list of channel names into a bit mask and a mask back into a list, using
 * the position of each name in feed::knownChannels as its bit.
 */
#include "tarnel-sim/network/channels.hpp"

#include "feed/channels.hpp"
#include "lib/text/trim.hpp"

namespace tarnel::sim::network {

ChannelMask parseChannels(std::string_view list) {
    ChannelMask mask = 0;
    for (std::string_view name : text::splitTrimmed(list, ',', text::trimBlanks)) {
        for (std::size_t i = 0; i < feed::knownChannels.size(); ++i) {
            // A name that appears twice sets the same bit again, and a name that is not known
            // matches nothing.
            if (feed::knownChannels[i] == name) mask |= static_cast<ChannelMask>(1u << i);
        }
    }
    return mask;
}

std::string describeChannels(ChannelMask mask) {
    std::string out;
    for (std::size_t i = 0; i < feed::knownChannels.size(); ++i) {
        if (!(mask & (1u << i))) continue;
        if (!out.empty()) out += ',';
        out += feed::knownChannels[i];
    }
    // An empty mask reads as "no channel" rather than as an empty string.
    return out.empty() ? "no channel" : out;
}

}  // namespace tarnel::sim::network
