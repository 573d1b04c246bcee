/*
 * Keeps one State per entry of chains, indexed alike, and turns each next call into one inbound
 * update envelope for a randomly chosen chain. The constructor draws the vaults, the starting gas
 * rates and the fee flags. next nudges the gas rate, steps the halt flag and sometimes flips the
 * fee flag before writing them all out. gasRate and vault read the same state, so other writers
 * can report figures that match the chain's last update.
 */
#include "tarnel-sim/network/inbound.hpp"

#include <algorithm>
#include <cmath>

#include "tarnel-sim/network/append.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

// Each chain is updated every few seconds; a halt starts about once in a
// quarter of an hour per chain and lasts some forty seconds.
constexpr double haltChance = 0.005;
constexpr double clearChance = 0.1;

}  // namespace

ChainBook::ChainBook(Rng& rng) {
    std::string evmVault;
    // Drawn once before the loop, so every chain whose addresses are EVM-kind carries the same
    // vault string.
    appendAddress(evmVault, AddressKind::evm, rng);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        State& s = states_[i];
        if (chains[i].addresses == AddressKind::evm) {
            s.vault = evmVault;
        } else {
            appendAddress(s.vault, chains[i].addresses, rng);
        }
        s.gas = rng.logUniform(chains[i].gasLow, chains[i].gasHigh);
        s.halted = false;
        s.outboundFee = rng.chance(0.85);
    }
}

std::uint64_t ChainBook::gasRate(std::size_t chain) const {
    // Rounds the stored rate and floors it at 1, so a band reaching below 0.5 still reports 1,
    // never 0.
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::lround(states_[chain].gas)));
}

void ChainBook::next(std::string& out, Rng& rng) {
    const std::size_t i = rng.below(chains.size());
    const Chain& c = chains[i];
    State& s = states_[i];
    // A multiplicative step of at most e^0.08, about 8% either way, then clamped back into the
    // chain's band.
    s.gas = std::clamp(s.gas * std::exp(rng.uniform(-0.08, 0.08)), double(c.gasLow), double(c.gasHigh));
    s.halted = s.halted ? !rng.chance(clearChance) : rng.chance(haltChance);
    if (rng.chance(0.01)) s.outboundFee = !s.outboundFee;

    beginEnvelope(out, inboundChannel, "update"sv);
    out += R"({"chain":")"sv;
    out += c.name;
    out += R"(","halted":)"sv;
    out += s.halted ? "true"sv : "false"sv;
    out += R"(,"gas_rate":")"sv;
    appendUint(out, gasRate(i));
    out += R"(","gas_rate_units":")"sv;
    out += c.gasUnits;
    out += R"(","address":")"sv;
    out += s.vault;
    out += R"(","outbound_fee":)"sv;
    out += s.outboundFee ? "true"sv : "false"sv;
    out += '}';
    endEnvelope(out);
}

}  // namespace tarnel::sim::network
