/*
 * Decodes each line into a reused envelope, then looks up its channel's bit in the mask.
 */
#include "tarnel-sim/network/filter.hpp"

#include "feed/channels.hpp"

namespace tarnel::sim::network {

bool ChannelFilter::wanted(std::string_view line) {
    if (!feed::decodeEvent(line, envelope_)) return true;
    for (std::size_t i = 0; i < feed::knownChannels.size(); ++i) {
        if (feed::knownChannels[i] == envelope_.Channel.view) return (channels_ & (1u << i)) != 0;
    }
    return false;
}

}  // namespace tarnel::sim::network
