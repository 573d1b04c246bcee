#pragma once
// Mimir: the network's named settings, set by its operators and nodes. Most
// keys come back with one of a few sensible values; MAXRUNESUPPLY is set over
// and over as RUNE burns, which is why the monitor counts it as noise.

#include <cstdint>
#include <string>

#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

class MimirBook {
public:
    explicit MimirBook(Rng& rng);

    // One mimir "set" envelope into `out`.
    void next(std::string& out, Rng& rng, std::int64_t height);

private:
    std::uint64_t runeSupply_;  // 8 decimals
};

}  // namespace tarnel::sim::network
