#include "feed_sample.hpp"

#include "tarnel-sim/network/network.hpp"

namespace tarnel::bench {

std::vector<std::string> sampleEvents(std::size_t count) {
    // The simulator's network with a fixed seed: the swaps snapshot first,
    // then the live mix of every channel, heartbeats included.
    sim::network::Network network(20261215);
    std::vector<std::string> events;
    events.reserve(count);
    std::string envelope;
    if (count > 0) {
        network.snapshot(envelope);
        events.push_back(envelope);
    }
    while (events.size() < count) {
        network.next(envelope);
        events.push_back(envelope);
    }
    return events;
}

}  // namespace tarnel::bench
