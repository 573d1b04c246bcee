#pragma once
// What one connection is sent: the generated network, or a file of recorded
// envelopes, each narrowed to the channels the client asked for.

#include <cstdint>
#include <memory>
#include <string>

#include "tarnel-sim/network/channels.hpp"

namespace tarnel::sim::network {

class Source {
public:
    virtual ~Source() = default;

    // Writes the next envelope into out and sets at, its place on the
    // stream's timeline counted in events of the whole feed (so a rate of r
    // events a second sends it at at / r seconds). False at the end.
    virtual bool next(std::string& out, double& at) = 0;
};

// The network from seed, starting with a swaps snapshot when swaps are asked
// for. The timeline follows the network's clock at its own pace of about 20
// events a second; it never ends.
std::unique_ptr<Source> generatedSource(std::uint64_t seed, ChannelMask channels);

// The file's lines in order, one envelope each; blank lines are passed over.
// A line that is not an envelope is sent as it is, so a recording can hold
// what the program must survive. The timeline counts lines, or, in a file
// with time marks (time_mark.hpp), follows them at the network's pace of 20
// events a second: the default rate plays a recording as it was recorded.
std::unique_ptr<Source> replaySource(const std::string& path, ChannelMask channels, std::string& error);

}  // namespace tarnel::sim::network
