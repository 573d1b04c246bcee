/*
 * Emits one mimir "set" envelope per next call. With chance supplyShare it sets the MAXRUNESUPPLY
 * key to a supply that only ever falls. Otherwise it picks a setting from the table and one of
 * that setting's three values.
 */
#include "tarnel-sim/network/mimir.hpp"

#include <array>
#include <string_view>

#include "tarnel-sim/network/append.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

// A value of -1 stands for the block height at the time: halts are set to
// the height they start at.
constexpr std::int64_t atHeight = -1;

struct Setting {
    std::string_view key;
    std::array<std::int64_t, 3> values;  // picked from; repeats weight a value
};

// A value listed twice has twice the chance: HALTTRADING is 0 two times in three and the current
// height otherwise.
constexpr Setting settings[] = {
    {"HALTTRADING", {0, 0, atHeight}},
    {"HALTCHAINGLOBAL", {0, 0, 0}},
    {"HALTSIGNINGETH", {0, 0, atHeight}},
    {"HALTBSCCHAIN", {0, 0, atHeight}},
    {"PAUSELP", {0, 0, 1}},
    {"MINIMUMBONDINRUNE", {30'000'000'000'000, 35'000'000'000'000, 40'000'000'000'000}},
    {"NUMBEROFNEWNODESPERCHURN", {2, 3, 4}},
    {"CHURNINTERVAL", {43200, 43200, 21600}},
    {"MAXSYNTHPERPOOLDEPTH", {1500, 1000, 0}},
    {"L1SLIPMINBPS", {50, 100, 80}},
    {"TRADEACCOUNTSENABLED", {1, 1, 0}},
    {"STREAMINGSWAPMAXLENGTH", {14400, 14400, 7200}},
    {"MAXOUTBOUNDFEEMULTIPLIERBASISPOINTS", {30000, 30000, 25000}},
    {"MINOUTBOUNDFEEMULTIPLIERBASISPOINTS", {15000, 15000, 12000}},
    {"OUTBOUNDTRANSACTIONFEE", {2'000'000, 2'000'000, 1'500'000}},
    {"POOLCYCLE", {43200, 43200, 14400}},
};

constexpr double supplyShare = 0.3;

}  // namespace

// Starts at 5e16 units, 500,000,000 RUNE at 8 decimals, minus a draw below 2e15.
MimirBook::MimirBook(Rng& rng) : runeSupply_(50'000'000'000'000'000 - rng.below(2'000'000'000'000'000)) {}

void MimirBook::next(std::string& out, Rng& rng, std::int64_t height) {
    std::string_view key = "MAXRUNESUPPLY"sv;
    std::int64_t value;
    if (rng.chance(supplyShare)) {
        // Each supply update subtracts a draw below 5e12 units, under 50,000 RUNE, and nothing
        // ever adds it back.
        runeSupply_ -= rng.below(5'000'000'000'000);
        value = static_cast<std::int64_t>(runeSupply_);
    } else {
        const Setting& s = settings[rng.below(std::size(settings))];
        key = s.key;
        value = s.values[rng.below(s.values.size())];
        // The height is the network's block height, passed in by the caller.
        if (value == atHeight) value = height;
    }

    beginEnvelope(out, mimirChannel, "set"sv);
    out += R"({"key":")"sv;
    out += key;
    out += R"(","value":)"sv;
    appendInt(out, value);
    out += '}';
    endEnvelope(out);
}

}  // namespace tarnel::sim::network
