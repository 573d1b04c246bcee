#pragma once
// Summaries of pending transactions. The decoder does not parse the
// transaction encoding: it takes the printable stretches out of the bytes and
// reads the message type, the memo or a few telling details from them.

#include <array>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"

namespace tarnel::render {

// Words of the encoding itself; never a memo, a detail or a word.
inline constexpr std::array<std::string_view, 11> protoWords = {"PubKey",     "secp256k1", "ethsecp256k1",   "ed25519",
                                                                "multisig",   "SignDoc",   "AuthInfo",       "TxBody",
                                                                "SignerInfo", "ModeInfo",  "CompactBitArray"};

// How a network memo begins (compared without regard to case).
inline constexpr std::array<std::string_view, 23> memoPrefixes = {
    "=:",    "+:",     "-:",      "s=:",     "~:",      "SWAP:",   "ADD:",  "WITHDRAW:",
    "WD:",   "LOAN+:", "LOAN-:",  "TRADE+:", "TRADE-:", "DONATE:", "BOND:", "UNBOND:",
    "LEAVE", "NOOP",   "MIGRATE", "OUT:",    "REFUND:", "$+:",     "$-:"};

inline constexpr std::array<std::string_view, 5> addressPrefixes = {"thor", "bc1", "0x", "bnb", "cosmos"};

// Message types whose transactions are the network's own chatter.
inline constexpr std::array<std::string_view, 11> noisyMsgTypes = {
    "MsgTssKeysignFail", "MsgObservedTxInVoter", "MsgObservedTxOutVoter", "MsgObservedTxIn",
    "MsgObservedTxOut",  "MsgTssPool",           "MsgNetworkFee",         "MsgSolvency",
    "MsgSetNodeKeys",    "MsgSetIPAddress",      "MsgSetVersion"};

// The one-line summary of a transaction given as standard base64.
std::string decodeMemo(std::string_view tx, style::Profile profile);
// The same, appended to `out`.
void appendMemo(std::string& out, std::string_view tx, style::Profile profile);

bool isTCMemo(std::string_view text);
// Drops one stray byte that an encoding left in front of a memo.
std::string_view cleanMemo(std::string_view text);
bool looksLikeContract(std::string_view text);
// {"k":{"a":"1","b":2}} → "k  a=1 b=2"; the text itself when it is not a
// non-empty JSON object. Names are decoded and may hold controls: the
// result is feed text, to be cut and then scrubbed like any other.
std::string compactJSON(std::string_view text);

// True when the summary names a type of noisyMsgTypes anywhere.
bool namesNoisyType(std::string_view summary);

}  // namespace tarnel::render
