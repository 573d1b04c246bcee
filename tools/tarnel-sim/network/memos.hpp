#pragma once
// Network memos as people write them: swaps ("=:ETH.ETH:0x…:0/1/0", "SWAP:…",
// now and then in lower case), liquidity in and out ("+:", "-:"), trade
// accounts, bonds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

// The coin a deposit on the network itself sends along with its memo.
struct DepositCoin {
    std::size_t asset;     // index into assets
    bool trade;            // held as a trade asset
    std::uint64_t amount;  // 8 decimals; 0 for memos that send nothing
};

// The memo of a MsgDeposit, into `memo` (replacing its content), and the coin
// it sends.
DepositCoin nativeMemo(std::string& memo, Rng& rng);

// The memo of an inbound transaction that sends `sent` (an index into
// assets) from its own chain, into `memo`.
void inboundMemo(std::string& memo, Rng& rng, std::size_t sent);

// True when the length of the memo, written as the one byte in front of it,
// is a printable byte that together with the memo's beginning spells another
// memo ("S" before "=:…" reads as "S=:…"): a reader that drops one stray byte
// before a memo could not tell that byte from the memo.
bool lengthSpoilsMemo(std::string_view memo);

}  // namespace tarnel::sim::network
