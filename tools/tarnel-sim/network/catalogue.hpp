#pragma once
// What the simulated network trades: its assets with rough prices and pool
// depths, and the chains they live on with their gas, block pace and address
// forms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

enum class AddressKind : std::uint8_t { btc, ltc, bch, doge, evm, gaia, thor };

struct Asset {
    std::string_view name;       // as the network writes it, CHAIN.SYMBOL
    std::string_view tradeName;  // the same held as a trade asset, CHAIN~SYMBOL; empty for RUNE
    std::string_view chain;
    std::string_view symbol;
    std::string_view ticker;
    double usd;             // a rough price
    double poolRune;        // its pool's RUNE side, in RUNE; 0 for RUNE, which has no pool
    unsigned weight;        // how often a swap touches it, relative to the others
    std::uint8_t decimals;  // a token's decimals on its chain; 0 for a chain's own coin
};

inline constexpr std::size_t runeAsset = 0;

inline constexpr std::array<Asset, 16> assets = {{
    {"THOR.RUNE", "", "THOR", "RUNE", "RUNE", 4.8, 0, 16, 0},
    {"BTC.BTC", "BTC~BTC", "BTC", "BTC", "BTC", 64000, 9'000'000, 20, 0},
    {"ETH.ETH", "ETH~ETH", "ETH", "ETH", "ETH", 3100, 6'000'000, 16, 0},
    {"ETH.USDC-0XA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48", "ETH~USDC-0XA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48",
     "ETH", "USDC-0XA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48", "USDC", 1, 3'500'000, 10, 6},
    {"ETH.USDT-0XDAC17F958D2EE523A2206206994597C13D831EC7", "ETH~USDT-0XDAC17F958D2EE523A2206206994597C13D831EC7",
     "ETH", "USDT-0XDAC17F958D2EE523A2206206994597C13D831EC7", "USDT", 1, 2'500'000, 8, 6},
    {"BSC.BNB", "BSC~BNB", "BSC", "BNB", "BNB", 580, 900'000, 5, 0},
    {"GAIA.ATOM", "GAIA~ATOM", "GAIA", "ATOM", "ATOM", 6.5, 700'000, 4, 0},
    {"AVAX.AVAX", "AVAX~AVAX", "AVAX", "AVAX", "AVAX", 28, 650'000, 4, 0},
    {"DOGE.DOGE", "DOGE~DOGE", "DOGE", "DOGE", "DOGE", 0.14, 800'000, 4, 0},
    {"LTC.LTC", "LTC~LTC", "LTC", "LTC", "LTC", 78, 600'000, 3, 0},
    {"BCH.BCH", "BCH~BCH", "BCH", "BCH", "BCH", 380, 550'000, 3, 0},
    {"BASE.ETH", "BASE~ETH", "BASE", "ETH", "ETH", 3100, 700'000, 3, 0},
    {"ETH.WBTC-0X2260FAC5E5542A773AA44FBCFEDF7C193BC2C599", "ETH~WBTC-0X2260FAC5E5542A773AA44FBCFEDF7C193BC2C599",
     "ETH", "WBTC-0X2260FAC5E5542A773AA44FBCFEDF7C193BC2C599", "WBTC", 64000, 400'000, 1, 8},
    {"BSC.USDT-0X55D398326F99059FF775485246999027B3197955", "BSC~USDT-0X55D398326F99059FF775485246999027B3197955",
     "BSC", "USDT-0X55D398326F99059FF775485246999027B3197955", "USDT", 1, 450'000, 2, 18},
    {"AVAX.USDC-0XB97EF9EF8734C71904D8002F8B6BC66DD9C48A6E", "AVAX~USDC-0XB97EF9EF8734C71904D8002F8B6BC66DD9C48A6E",
     "AVAX", "USDC-0XB97EF9EF8734C71904D8002F8B6BC66DD9C48A6E", "USDC", 1, 350'000, 2, 6},
    {"BASE.USDC-0X833589FCD6EDB6E08F4C7C32D4F71B54BDA02913", "BASE~USDC-0X833589FCD6EDB6E08F4C7C32D4F71B54BDA02913",
     "BASE", "USDC-0X833589FCD6EDB6E08F4C7C32D4F71B54BDA02913", "USDC", 1, 400'000, 2, 6},
}};

struct Chain {
    std::string_view name;
    std::string_view gasUnits;
    std::uint32_t gasLow, gasHigh;  // the band the gas rate wanders in
    AddressKind addresses;
    std::size_t gasAsset;                   // index into assets
    std::uint32_t txSize;                   // the transaction size a network fee is reported for
    std::uint32_t gasPaidLow, gasPaidHigh;  // gas one inbound transaction pays, 8 decimals
    std::int64_t heightAtStart;             // the chain's own block height when the network starts
    double blockSeconds;
};

inline constexpr std::array<Chain, 9> chains = {{
    {"BTC", "satsperbyte", 3, 120, AddressKind::btc, 1, 1000, 5000, 40000, 870'000, 600},
    {"ETH", "gwei", 1, 60, AddressKind::evm, 2, 80000, 50000, 400000, 21'000'000, 12},
    {"BSC", "gwei", 1, 5, AddressKind::evm, 5, 80000, 10000, 50000, 44'000'000, 3},
    {"GAIA", "uatom", 2000, 8000, AddressKind::gaia, 6, 1, 1000, 5000, 22'500'000, 6},
    {"AVAX", "nAVAX", 25, 400, AddressKind::evm, 7, 80000, 100000, 1000000, 52'000'000, 2},
    {"DOGE", "satsperbyte", 500, 5000, AddressKind::doge, 8, 1000, 1000000, 20000000, 5'400'000, 60},
    {"LTC", "satsperbyte", 2, 60, AddressKind::ltc, 9, 250, 2000, 20000, 2'780'000, 150},
    {"BCH", "satsperbyte", 1, 8, AddressKind::bch, 10, 1500, 500, 5000, 870'000, 600},
    {"BASE", "gwei", 1, 3, AddressKind::evm, 11, 80000, 1000, 20000, 22'000'000, 2},
}};

// The index of the chain an asset lives on in `chains`; chains.size() for
// the network's own chain.
std::size_t chainOf(const Asset& asset);

// The address form of the chain an asset lives on.
AddressKind addressKindOf(const Asset& asset);

// A chain's own block height `clock` simulated seconds after the start.
std::int64_t chainHeight(const Chain& chain, double clock);

// A swap asset picked by weight; never `other` (pass assets.size() for none).
std::size_t pickAsset(Rng& rng, std::size_t other);

// A random address of the given form: bc1q…, 0x…, cosmos1…, thor1… and so on.
void appendAddress(std::string& out, AddressKind kind, Rng& rng);

}  // namespace tarnel::sim::network
