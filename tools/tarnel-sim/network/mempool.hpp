#pragma once
// Pending transactions in their wire encoding, as the mempool channel carries
// them (base64 in "tx"): people's deposits and sends, and the nodes' own
// traffic — observed inbound transactions, network fees, solvency reports and
// the odd failed keysign.

#include <array>
#include <cstdint>
#include <string>

#include "tarnel-sim/network/inbound.hpp"
#include "tarnel-sim/network/proto.hpp"
#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

class MempoolTxs {
public:
    explicit MempoolTxs(Rng& rng);

    // One mempool "new_tx" envelope into `out`. The nodes report what the
    // chains show at `clock`; `height` is the network's own block height.
    void next(std::string& out, Rng& rng, std::int64_t height, double clock, const ChainBook& chains);

private:
    // A validator: the account its transactions come from and the key that
    // signs them.
    struct Node {
        std::string signer;  // 20 bytes
        std::string key;     // 33 bytes, compressed secp256k1
    };

    void deposit(ProtoWriter& p, Rng& rng);
    void send(ProtoWriter& p, Rng& rng);
    void observedTxIn(ProtoWriter& p, Rng& rng, double clock, const ChainBook& chains, const Node& node);
    void networkFee(ProtoWriter& p, Rng& rng, double clock, const ChainBook& chains, const Node& node);
    void solvency(ProtoWriter& p, Rng& rng, double clock, const Node& node);
    void keysignFail(ProtoWriter& p, Rng& rng, std::int64_t height, const Node& node);

    std::array<Node, 24> nodes_;
    std::string vaultKey_;  // the vault's public key in its bech32 text form
    std::string tx_;        // the transaction being written
    std::string text_;      // a memo or a text field being put together
};

}  // namespace tarnel::sim::network
