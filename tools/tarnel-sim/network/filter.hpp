#pragma once
// Which lines of a stream a client that asked for some channels is sent.

#include <string_view>

#include "feed/event.hpp"
#include "tarnel-sim/network/channels.hpp"

namespace tarnel::sim::network {

class ChannelFilter {
public:
    explicit ChannelFilter(ChannelMask channels) : channels_(channels) {}

    // An envelope is sent when its channel was asked for; one of a channel
    // the feed does not have never is. A line that is not an envelope is
    // sent to everyone, so that a stream can hold what the program must
    // survive.
    bool wanted(std::string_view line);

private:
    feed::event envelope_;
    ChannelMask channels_;
};

}  // namespace tarnel::sim::network
