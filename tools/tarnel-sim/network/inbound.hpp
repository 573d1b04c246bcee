#pragma once
// The connected chains as the network's inbound addresses show them: a gas
// rate that wanders within the chain's band, the odd halt that lasts a while
// and clears, and the vault address to send to (one for all EVM chains).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnel-sim/network/catalogue.hpp"
#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

class ChainBook {
public:
    explicit ChainBook(Rng& rng);

    // One inbound "update" envelope into `out`.
    void next(std::string& out, Rng& rng);

    // Index as in `chains`.
    std::uint64_t gasRate(std::size_t chain) const;
    std::string_view vault(std::size_t chain) const { return states_[chain].vault; }

private:
    struct State {
        std::string vault;
        double gas;
        bool halted;
        bool outboundFee;
    };

    std::array<State, chains.size()> states_;
};

}  // namespace tarnel::sim::network
