#include "tarnel-sim/network/pools.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "tarnel-sim/network/append.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

constexpr std::string_view statuses[] = {"Available", "Staged", "Suspended"};

// A pool leaves "Available" with this chance per update and comes back with
// the other: at a few updates a second spread over the pools, one pool or
// another is out every couple of minutes, for a minute or so.
constexpr double leaveChance = 0.003;
constexpr double returnChance = 0.06;

}  // namespace

PoolBook::PoolBook(Rng& rng) {
    const double runeUsd = rng.uniform(3.5, 6.5);
    std::size_t asset = 0;
    for (Pool& p : pools_) {
        if (++asset == runeAsset) ++asset;
        p.asset = asset;
        p.rune = assets[asset].poolRune * rng.uniform(0.7, 1.3) * 1e8;
        p.balance = p.rune * runeUsd / assets[asset].usd;
        p.runeHome = p.rune;
        p.priceHome = p.balance / p.rune;
        p.apy = static_cast<int>(rng.between(80, 2500));
        p.status = 0;
    }
}

void PoolBook::next(std::string& out, Rng& rng) {
    Pool& p = pools_[rng.below(pools_.size())];

    // A swap moves the sides apart; liquidity moves them together.
    const double flow = rng.uniform(-0.002, 0.002) - 0.01 * std::log(p.balance / p.rune / p.priceHome);
    p.rune *= 1 + flow;
    p.balance /= 1 + flow;
    const double liquidity = rng.uniform(-0.0006, 0.0006) - 0.02 * std::log(p.rune / p.runeHome);
    p.rune *= 1 + liquidity;
    p.balance *= 1 + liquidity;
    p.apy = std::clamp(p.apy + static_cast<int>(rng.between(-8, 8)), 20, 4000);
    if (p.status == 0) {
        if (rng.chance(leaveChance)) p.status = static_cast<std::uint8_t>(rng.between(1, 2));
    } else if (rng.chance(returnChance)) {
        p.status = 0;
    }

    beginEnvelope(out, poolsChannel, "update"sv);
    out += R"({"asset":")"sv;
    out += assets[p.asset].name;
    out += R"(","balance_rune":")"sv;
    appendUint(out, static_cast<std::uint64_t>(p.rune));
    out += R"(","balance_asset":")"sv;
    appendUint(out, static_cast<std::uint64_t>(p.balance));
    out += R"(","status":")"sv;
    out += statuses[p.status];
    out += R"(","pool_apy":"0.)"sv;
    out += static_cast<char>('0' + p.apy / 1000);
    out += static_cast<char>('0' + p.apy / 100 % 10);
    out += static_cast<char>('0' + p.apy / 10 % 10);
    out += static_cast<char>('0' + p.apy % 10);
    out += R"("})"sv;
    endEnvelope(out);
}

}  // namespace tarnel::sim::network
