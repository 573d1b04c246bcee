#pragma once
// The liquidity pools: one per asset but RUNE. Swaps push a pool's two sides
// in opposite directions, liquidity comes and goes, both drift back toward
// where they started; now and then a pool leaves "Available" for a while.

#include <array>
#include <cstdint>
#include <string>

#include "tarnel-sim/network/catalogue.hpp"
#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

class PoolBook {
public:
    explicit PoolBook(Rng& rng);

    // One pools "update" envelope into `out`.
    void next(std::string& out, Rng& rng);

private:
    struct Pool {
        std::size_t asset;
        double rune, balance;        // both sides, 8 decimals
        double runeHome, priceHome;  // where they drift back to
        int apy;                     // in units of 0.0001
        std::uint8_t status;         // index into the status names
    };

    std::array<Pool, assets.size() - 1> pools_;
};

}  // namespace tarnel::sim::network
