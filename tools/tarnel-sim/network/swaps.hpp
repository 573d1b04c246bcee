#pragma once
// The swaps in flight: each is born with a deposit, advances one sub-swap at
// a time toward its quantity (1 for most, up to 20 for streaming swaps) and
// completes. Births slow down as the book fills, so it hovers around a score
// of swaps and never holds more than maxInFlight.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

class SwapBook {
public:
    static constexpr std::size_t maxInFlight = 60;

    // Opens with about ten swaps already under way.
    explicit SwapBook(Rng& rng);

    // One swaps envelope into `out`: "new", "update" or "complete".
    void next(std::string& out, Rng& rng, std::int64_t height);

    // The "snapshot" envelope: every swap in flight now.
    void snapshot(std::string& out, std::int64_t height) const;

    std::size_t inFlight() const { return swaps_.size(); }

private:
    struct Swap {
        char id[64];
        std::uint8_t source, target;  // indices into assets
        bool trade;                   // both sides held as trade assets
        std::int64_t count, quantity;
        std::uint64_t deposit;  // of the source asset, 8 decimals
        double rate;            // target received per source given, fees taken

        std::uint64_t in() const;
        std::uint64_t out() const;
    };

    static Swap born(Rng& rng);
    static void appendAssets(std::string& out, const Swap& swap);

    std::vector<Swap> swaps_;
};

}  // namespace tarnel::sim::network
