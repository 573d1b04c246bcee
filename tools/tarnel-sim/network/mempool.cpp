/*
 * Encodes one random pending transaction per next call as protobuf bytes in tx_, then
 * base64-encodes them into a mempool envelope. next picks a message kind and writes the Tx body
 * around that kind's message through a ProtoWriter, followed by the auth info and a random 64-byte
 * signature. User kinds get fresh keys and low sequences. Node kinds sign with one of 24 fixed
 * validators, reuse vaultKey_, and read gas rates and vault addresses from the ChainBook so they
 * agree with its inbound updates. text_ is scratch space shared by memos and keysign text.
 */
#include "tarnel-sim/network/mempool.hpp"

#include <string_view>

#include "lib/text/base64.hpp"
#include "tarnel-sim/network/append.hpp"
#include "tarnel-sim/network/catalogue.hpp"
#include "tarnel-sim/network/memos.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

// Field numbers of the messages written here:
//   Tx          body 1, auth_info 2, signatures 3
//   TxBody      messages 1 (Any), memo 2
//   Any         type_url 1, value 2
//   AuthInfo    signer_infos 1, fee 2
//   SignerInfo  public_key 1 (Any), mode_info 2, sequence 3
//   ModeInfo    single 1 { mode 1 }          Fee  amount 1, gas_limit 2
//   PubKey      key 1
//   Coin        asset 1, amount 2, decimals 3
//   Asset       chain 1, symbol 2, ticker 3, synth 4, trade 5
//   bank Coin   denom 1, amount 2

constexpr int signModeDirect = 1;

// A compressed secp256k1 public key: 02 or 03, then 32 bytes.
void appendKey(std::string& buf, Rng& rng) {
    buf += static_cast<char>(rng.chance(0.5) ? 0x02 : 0x03);
    appendNoise(buf, rng, 32);
}

// Writes a Coin: the Asset submessage without its synth field 4, then the amount as decimal digits
// in a length-delimited field rather than a varint, then the asset's decimals.
void coin(ProtoWriter& p, int field, std::size_t asset, bool trade, std::uint64_t amount) {
    const Asset& a = assets[asset];
    const auto c = p.open(field);
    const auto as = p.open(1);
    p.bytesField(1, a.chain);
    p.bytesField(2, a.symbol);
    p.bytesField(3, a.ticker);
    p.boolField(5, trade);
    p.close(as);
    const auto digits = p.open(2);
    appendUint(p.bytes(), amount);
    p.close(digits);
    p.uintField(3, a.decimals);
    p.close(c);
}

void signer(ProtoWriter& p, int field, std::string_view bytes) { p.bytesField(field, bytes); }

void randomSigner(ProtoWriter& p, int field, Rng& rng) {
    // Writes a length-delimited field of exactly 20 random bytes by hand: wire type 2, length 20,
    // then the bytes.
    p.tag(field, 2);
    p.varint(20);
    appendNoise(p.bytes(), rng, 20);
}

void txId(ProtoWriter& p, int field, Rng& rng) {
    const auto id = p.open(field);
    appendRandom(p.bytes(), rng, upperHex, 64);
    p.close(id);
}

// An outside chain an inbound transaction comes from, weighted like the swaps.
std::size_t inboundAsset(Rng& rng) { return pickAsset(rng, runeAsset); }

enum class Kind { deposit, send, observedTxIn, networkFee, solvency, keysignFail };

Kind pickKind(Rng& rng) {
    const auto r = rng.below(100);
    // Out of 100: 34 deposits, 24 sends, 22 observed inbound transactions, 12 network fees, 5
    // solvency reports and 3 keysign failures.
    return r < 34   ? Kind::deposit
           : r < 58 ? Kind::send
           : r < 80 ? Kind::observedTxIn
           : r < 92 ? Kind::networkFee
           : r < 97 ? Kind::solvency
                    : Kind::keysignFail;
}

std::string_view typeUrl(Kind kind) {
    switch (kind) {
        case Kind::deposit: return "/types.MsgDeposit"sv;
        case Kind::send: return "/cosmos.bank.v1beta1.MsgSend"sv;
        case Kind::observedTxIn: return "/types.MsgObservedTxIn"sv;
        case Kind::networkFee: return "/types.MsgNetworkFee"sv;
        case Kind::solvency: return "/types.MsgSolvency"sv;
        case Kind::keysignFail: return "/types.MsgTssKeysignFail"sv;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

}  // namespace

MempoolTxs::MempoolTxs(Rng& rng) {
    // Each of the 24 nodes keeps its signer and key for the whole run, so repeated node traffic
    // comes from the same accounts.
    for (Node& n : nodes_) {
        appendNoise(n.signer, rng, 20);
        appendKey(n.key, rng);
    }
    // thorpub1 + the bech32 of the amino key prefix and a key starting 02/03.
    vaultKey_ = "thorpub1addwnpepq";
    appendRandom(vaultKey_, rng, bech32Chars, 58);
    // Reserved once; next clears tx_ and the memo writers clear text_, so both buffers are reused
    // across events.
    tx_.reserve(1024);
    text_.reserve(256);
}

void MempoolTxs::deposit(ProtoWriter& p, Rng& rng) {
    // MsgDeposit carries the coin in field 1, the memo in field 2 and the signer in field 3; the
    // coin is the one nativeMemo chose for this memo.
    const DepositCoin c = nativeMemo(text_, rng);
    coin(p, 1, c.asset, c.trade, c.amount);
    p.bytesField(2, text_);
    randomSigner(p, 3, rng);
}

void MempoolTxs::send(ProtoWriter& p, Rng& rng) {
    const auto from = p.open(1);
    appendAddress(p.bytes(), AddressKind::thor, rng);
    p.close(from);
    const auto to = p.open(2);
    appendAddress(p.bytes(), AddressKind::thor, rng);
    p.close(to);
    const auto amount = p.open(3);
    p.bytesField(1, "rune"sv);
    const auto digits = p.open(2);
    // 0.5 to 500,000 RUNE, log-uniform, in 8-decimal units.
    appendUint(p.bytes(), static_cast<std::uint64_t>(rng.logUniform(0.5, 500'000) * 1e8));
    p.close(digits);
    p.close(amount);
}

void MempoolTxs::observedTxIn(ProtoWriter& p, Rng& rng, double clock, const ChainBook& book, const Node& node) {
    const std::size_t sent = inboundAsset(rng);
    // The chain follows from the asset sent, so the from-address kind, the vault and the gas coin
    // all match that chain.
    const std::size_t ci = chainOf(assets[sent]);
    const Chain& chain = chains[ci];
    inboundMemo(text_, rng, sent);

    const auto observed = p.open(1);
    const auto tx = p.open(1);
    txId(p, 1, rng);
    p.bytesField(2, chain.name);
    const auto from = p.open(3);
    appendAddress(p.bytes(), chain.addresses, rng);
    p.close(from);
    // The vault comes from the ChainBook, the same string its inbound updates publish for this
    // chain.
    p.bytesField(4, book.vault(ci));
    // The amount sent is worth 20 to 200,000 USD. The gas paid, on the next line, is drawn from
    // the chain's own range in gas-asset units.
    coin(p, 5, sent, false, static_cast<std::uint64_t>(rng.logUniform(20, 200'000) / assets[sent].usd * 1e8));
    coin(p, 6, chain.gasAsset, false, static_cast<std::uint64_t>(rng.between(chain.gasPaidLow, chain.gasPaidHigh)));
    p.bytesField(7, text_);
    p.close(tx);
    // The chain's height at the simulated clock, written to both field 4 and field 8.
    const std::int64_t seenAt = chainHeight(chain, clock);
    p.intField(4, seenAt);
    p.bytesField(6, vaultKey_);
    p.intField(8, seenAt);
    p.close(observed);
    signer(p, 2, node.signer);
}

void MempoolTxs::networkFee(ProtoWriter& p, Rng& rng, double clock, const ChainBook& book, const Node& node) {
    const std::size_t ci = rng.below(chains.size());
    p.intField(1, chainHeight(chains[ci], clock));
    p.bytesField(2, chains[ci].name);
    p.uintField(3, chains[ci].txSize);
    // The same rounded rate that the chain's inbound update reports at this moment.
    p.uintField(4, book.gasRate(ci));
    signer(p, 5, node.signer);
}

void MempoolTxs::solvency(ProtoWriter& p, Rng& rng, double clock, const Node& node) {
    const std::size_t ci = rng.below(chains.size());
    txId(p, 1, rng);
    p.bytesField(2, chains[ci].name);
    p.bytesField(3, vaultKey_);
    for (std::size_t a = 0; a < assets.size(); ++a) {
        if (assets[a].chain != chains[ci].name) continue;
        // One coin for each asset on the chosen chain: its poolRune times 5 to 8, divided by its
        // USD price, in 8-decimal units.
        coin(p, 4, a, false, static_cast<std::uint64_t>(assets[a].poolRune * rng.uniform(5, 8) / assets[a].usd * 1e8));
    }
    p.intField(5, chainHeight(chains[ci], clock));
    signer(p, 6, node.signer);
}

void MempoolTxs::keysignFail(ProtoWriter& p, Rng& rng, std::int64_t height, const Node& node) {
    txId(p, 1, rng);
    const auto blame = p.open(2);
    constexpr std::string_view reasons[] = {"fail to sign message"sv, "signers fail to respond"sv,
                                            "fail to verify the signature"sv};
    p.bytesField(1, reasons[rng.below(std::size(reasons))]);
    // A few blamed entries, each holding a key in the same text form as vaultKey_.
    for (auto n = rng.between(1, 3); n > 0; --n) {
        const auto blamed = p.open(3);
        const auto key = p.open(1);
        p.bytes() += "thorpub1addwnpepq"sv;
        appendRandom(p.bytes(), rng, bech32Chars, 58);
        p.close(key);
        p.close(blamed);
    }
    p.close(blame);
    // Unlike the other node messages, this height is the network's own block height, not a
    // chain's.
    p.intField(3, height);
    // Overwrites text_: "OUT:" followed by 64 hex characters goes into field 4.
    text_ = "OUT:"sv;
    appendRandom(text_, rng, upperHex, 64);
    p.bytesField(4, text_);
    const std::size_t asset = inboundAsset(rng);
    coin(p, 5, asset, false, static_cast<std::uint64_t>(rng.logUniform(20, 100'000) / assets[asset].usd * 1e8));
    signer(p, 6, node.signer);
    p.bytesField(7, vaultKey_);
}

void MempoolTxs::next(std::string& out, Rng& rng, std::int64_t height, double clock, const ChainBook& book) {
    const Kind kind = pickKind(rng);
    // Deposits and sends are user traffic; every other kind is signed by a node.
    const bool byNode = kind != Kind::deposit && kind != Kind::send;
    // A node is drawn for every kind, even when it goes unused, so each call consumes this draw.
    const Node& node = nodes_[rng.below(nodes_.size())];

    tx_.clear();
    ProtoWriter p(tx_);
    const auto body = p.open(1);
    const auto any = p.open(1);
    p.bytesField(1, typeUrl(kind));
    const auto msg = p.open(2);
    switch (kind) {
        case Kind::deposit: deposit(p, rng); break;
        case Kind::send: send(p, rng); break;
        case Kind::observedTxIn: observedTxIn(p, rng, clock, book, node); break;
        case Kind::networkFee: networkFee(p, rng, clock, book, node); break;
        case Kind::solvency: solvency(p, rng, clock, node); break;
        case Kind::keysignFail: keysignFail(p, rng, height, node); break;
    }
    p.close(msg);
    p.close(any);
    // Exchanges tag the sends to their hot wallets with a number; that is no
    // network memo.
    if (kind == Kind::send && rng.chance(0.2)) {
        const auto memo = p.open(2);
        appendUint(tx_, rng.between(100'000, 999'999'999));
        p.close(memo);
    }
    p.close(body);

    const auto auth = p.open(2);
    const auto signerInfo = p.open(1);
    const auto publicKey = p.open(1);
    p.bytesField(1, "/cosmos.crypto.secp256k1.PubKey"sv);
    const auto keyMsg = p.open(2);
    // Nodes sign with their stored 33-byte key; users get a new random key each time.
    if (byNode) {
        p.bytesField(1, node.key);
    } else {
        const auto key = p.open(1);
        appendKey(tx_, rng);
        p.close(key);
    }
    p.close(keyMsg);
    p.close(publicKey);
    const auto modeInfo = p.open(2);
    const auto single = p.open(1);
    p.uintField(1, signModeDirect);
    p.close(single);
    p.close(modeInfo);
    // Sequence is 200,000 to 2,000,000 for nodes and below 5,000 for users.
    p.uintField(3, byNode ? static_cast<std::uint64_t>(rng.between(200'000, 2'000'000)) : rng.below(5'000));
    p.close(signerInfo);
    const auto fee = p.open(2);
    // The Fee message carries only gas_limit.
    p.uintField(2, byNode ? 4'000'000'000u : 600'000'000u);
    p.close(fee);
    p.close(auth);
    // Tx field 3: one 64-byte signature of random bytes, written by hand after the auth info.
    p.tag(3, 2);
    p.varint(64);
    appendNoise(tx_, rng, 64);

    beginEnvelope(out, mempoolChannel, "new_tx"sv);
    out += R"({"tx":")"sv;
    text::base64EncodeTo(out, tx_);
    out += R"("})"sv;
    endEnvelope(out);
}

}  // namespace tarnel::sim::network
