/*
 * Builds random memo text for two kinds of sender. Deposits made on the network itself also return
 * the coin they send; inbound transactions come from outside chains. Each public entry clears the
 * memo, draws one memo from weighted buckets and draws again while lengthSpoilsMemo objects, so
 * every memo handed back passes that check. Swap memos share appendSwap and appendSwapTerms.
 * Amounts are priced in USD and converted through the asset table.
 */
#include "tarnel-sim/network/memos.hpp"

#include <string_view>

#include "tarnel-sim/network/append.hpp"
#include "tarnel-sim/network/catalogue.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

std::uint64_t amountWorth(Rng& rng, std::size_t asset, double lowUsd, double highUsd) {
    // Converts a log-uniform USD figure to 8-decimal base units at the asset's USD price: 100 USD
    // of an asset priced at 50 gives 2 * 1e8 = 200000000.
    return static_cast<std::uint64_t>(rng.logUniform(lowUsd, highUsd) / assets[asset].usd * 1e8);
}

std::size_t poolAsset(Rng& rng) { return pickAsset(rng, runeAsset); }

void appendLower(std::string& out, std::string_view s) {
    for (const char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ":limit/interval/quantity" and an affiliate now and then, or nothing.
void appendSwapTerms(std::string& memo, Rng& rng, std::size_t target) {
    // Out of ten draws: 0–1 add nothing, not even an affiliate; 2–5 give ":0/1/0"; 6–7 give ":0";
    // 8–9 give a limit worth 50 to 50,000 USD of the target.
    const auto terms = rng.below(10);
    if (terms < 2) return;
    if (terms < 6) {
        memo += ":0/1/0"sv;
    } else if (terms < 8) {
        memo += ":0"sv;
    } else {
        memo += ':';
        appendUint(memo, amountWorth(rng, target, 50, 50'000));
        memo += "/3/0"sv;
    }
    // Three of the eight draws add one of the fixed affiliate suffixes.
    switch (rng.below(8)) {
        case 0: memo += ":t:0"sv; break;
        case 1: memo += ":ss:15"sv; break;
        case 2: memo += ":dx:10"sv; break;
        default: break;
    }
}

// A swap memo to `target`: "=:", "SWAP:" or now and then all in lower case.
// A trade asset's destination is an account on the network itself.
void appendSwap(std::string& memo, Rng& rng, std::size_t target, bool trade) {
    // Out of twenty: 0–2 give lower-case "swap:", 3–5 give "SWAP:" and 6–19 give "=:". The short
    // names are tried only for 14–19, so they appear only after "=:".
    const auto form = rng.below(20);
    const std::string_view name = trade && target != runeAsset ? assets[target].tradeName : assets[target].name;
    if (form < 3) {
        memo += "swap:"sv;
        appendLower(memo, name);
    } else {
        memo += form < 6 ? "SWAP:"sv : "=:"sv;
        // The short names people use for the big three.
        if (!trade && form >= 14 && (target == runeAsset || name == "BTC.BTC" || name == "ETH.ETH"))
            memo += target == runeAsset ? "r"sv : name == "BTC.BTC" ? "b"sv : "e"sv;
        else memo += name;
    }
    memo += ':';
    appendAddress(memo, trade ? AddressKind::thor : addressKindOf(assets[target]), rng);
    appendSwapTerms(memo, rng, target);
}

DepositCoin oneNativeMemo(std::string& memo, Rng& rng) {
    memo.clear();
    // Buckets out of 100: 52 swaps from RUNE, 10 trade-asset swaps, 10 liquidity adds, 8
    // withdrawals, 8 trade-account withdrawals, 7 bonds and 5 unbonds.
    const auto kind = rng.below(100);
    if (kind < 52) {
        appendSwap(memo, rng, poolAsset(rng), false);
        return {runeAsset, false, amountWorth(rng, runeAsset, 10, 100'000)};
    }
    if (kind < 62) {
        const std::size_t from = poolAsset(rng), to = pickAsset(rng, from);
        appendSwap(memo, rng, to, true);
        return {from, true, amountWorth(rng, from, 10, 50'000)};
    }
    if (kind < 72) {
        const std::size_t pool = poolAsset(rng);
        memo += "+:"sv;
        memo += assets[pool].name;
        memo += ':';
        appendAddress(memo, addressKindOf(assets[pool]), rng);
        return {runeAsset, false, amountWorth(rng, runeAsset, 100, 200'000)};
    }
    if (kind < 80) {
        memo += "-:"sv;
        memo += assets[poolAsset(rng)].name;
        memo += ':';
        constexpr std::string_view shares[] = {"10000", "5000", "2500", "1000", "7500"};
        memo += shares[rng.below(std::size(shares))];
        // A withdrawal names its share in the memo and sends no coin, hence amount 0.
        return {runeAsset, false, 0};
    }
    if (kind < 88) {
        const std::size_t asset = poolAsset(rng);
        memo += "TRADE-:"sv;
        appendAddress(memo, addressKindOf(assets[asset]), rng);
        return {asset, true, amountWorth(rng, asset, 20, 100'000)};
    }
    if (kind < 95) {
        memo += "BOND:"sv;
        appendAddress(memo, AddressKind::thor, rng);
        return {runeAsset, false, amountWorth(rng, runeAsset, 50'000, 2'000'000)};
    }
    memo += "UNBOND:"sv;
    appendAddress(memo, AddressKind::thor, rng);
    memo += ':';
    // The unbond amount is carried in the memo text; the coin sent is again 0.
    appendUint(memo, amountWorth(rng, runeAsset, 50'000, 2'000'000));
    return {runeAsset, false, 0};
}

void oneInboundMemo(std::string& memo, Rng& rng, std::size_t sent) {
    memo.clear();
    const auto kind = rng.below(100);
    // Out of 100: 70 swaps, 12 liquidity adds (60% of them with a network address), 12
    // trade-account deposits and 6 withdrawals with the fixed ":10000".
    if (kind < 70) {
        // Swaps out of an outside chain go to RUNE a good deal of the time.
        appendSwap(memo, rng, rng.chance(0.3) ? runeAsset : pickAsset(rng, sent), false);
    } else if (kind < 82) {
        memo += "+:"sv;
        memo += assets[sent].name;
        if (rng.chance(0.6)) {
            memo += ':';
            appendAddress(memo, AddressKind::thor, rng);
        }
    } else if (kind < 94) {
        memo += "TRADE+:"sv;
        appendAddress(memo, AddressKind::thor, rng);
    } else {
        memo += "-:"sv;
        memo += assets[sent].name;
        memo += ":10000"sv;
    }
}

}  // namespace

bool lengthSpoilsMemo(std::string_view memo) {
    if (memo.size() >= 0x80) return false;  // two length bytes, the last one below 0x20
    // A size below 0x80 fits in one byte, so it is the stray byte itself: a 115-character memo is
    // preceded by 's', a 36-character one by '$'.
    const char stray = static_cast<char>(memo.size());
    // The memo beginnings in use that a printable byte in front turns into
    // another memo beginning: "s=:", "$+:" and "$-:".
    if ((stray == 's' || stray == 'S') && memo.starts_with("=:")) return true;
    if (stray == '$' && (memo.starts_with("+:") || memo.starts_with("-:"))) return true;
    return false;
}

DepositCoin nativeMemo(std::string& memo, Rng& rng) {
    // Each pass draws the whole memo again from scratch. The loop ends on the first draw whose
    // length passes and returns the coin of that same draw.
    for (;;) {
        const DepositCoin coin = oneNativeMemo(memo, rng);
        if (!lengthSpoilsMemo(memo)) return coin;
    }
}

void inboundMemo(std::string& memo, Rng& rng, std::size_t sent) {
    do {
        oneInboundMemo(memo, rng, sent);
    } while (lengthSpoilsMemo(memo));
}

}  // namespace tarnel::sim::network
