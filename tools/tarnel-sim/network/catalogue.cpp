/*
 * Looks up the catalogue tables for chains and addresses, works out a chain's block height from
 * the simulated clock, and picks swap assets by weight.
 */
#include "tarnel-sim/network/catalogue.hpp"

#include "tarnel-sim/network/append.hpp"

namespace tarnel::sim::network {

// RUNE's chain THOR has no entry in chains, so this returns chains.size() for it.
std::size_t chainOf(const Asset& asset) {
    for (std::size_t i = 0; i < chains.size(); ++i)
        if (chains[i].name == asset.chain) return i;
    return chains.size();
}

AddressKind addressKindOf(const Asset& asset) {
    const std::size_t chain = chainOf(asset);
    return chain < chains.size() ? chains[chain].addresses : AddressKind::thor;
}

std::int64_t chainHeight(const Chain& chain, double clock) {
    // The result is truncated; for BTC at clock 1200, it is 870000 + 1200/600 = 870002.
    return chain.heightAtStart + static_cast<std::int64_t>(clock / chain.blockSeconds);
}

std::size_t pickAsset(Rng& rng, std::size_t other) {
    // The total is computed at compile time; the current table sums to 103.
    static constexpr unsigned total = [] {
        unsigned sum = 0;
        for (const Asset& a : assets) sum += a.weight;
        return sum;
    }();
    for (;;) {
        unsigned at = static_cast<unsigned>(rng.below(total));
        std::size_t i = 0;
        while (at >= assets[i].weight) at -= assets[i++].weight;
        // A pick equal to other is drawn again until some other asset comes up.
        if (i != other) return i;
    }
}

void appendAddress(std::string& out, AddressKind kind, Rng& rng) {
    using namespace std::string_view_literals;
    switch (kind) {
        case AddressKind::btc: out += "bc1q"sv; return appendRandom(out, rng, bech32Chars, 38);
        case AddressKind::ltc: out += "ltc1q"sv; return appendRandom(out, rng, bech32Chars, 38);
        case AddressKind::bch: out += 'q'; return appendRandom(out, rng, bech32Chars, 41);
        case AddressKind::doge: out += 'D'; return appendRandom(out, rng, base58Chars, 33);
        case AddressKind::evm: out += "0x"sv; return appendRandom(out, rng, lowerHex, 40);
        case AddressKind::gaia: out += "cosmos1"sv; return appendRandom(out, rng, bech32Chars, 38);
        case AddressKind::thor: out += "thor1"sv; return appendRandom(out, rng, bech32Chars, 38);
    }
}

}  // namespace tarnel::sim::network
