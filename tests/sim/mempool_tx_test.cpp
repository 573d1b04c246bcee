// The pending transactions taken apart field by field, the way a protocol
// buffer decoder reads them: every length nests exactly, fields come in the
// order an encoder writes them, and each message holds what its type holds.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "play.hpp"
#include "render/assets.hpp"
#include "render/memo.hpp"
#include "support/envelope.hpp"
#include "support/short_forms.hpp"
#include "support/text.hpp"

namespace tarnel::sim::network {
namespace {

using testing::allDigits;
using testing::Failures;
using testing::members;
using testing::text;

// One decoded protocol buffer field: its number, its wire type, and either a varint value or a
// view into the message bytes. The view borrows from the string fieldsOf was given, so that string
// must outlive the fields.
struct Field {
    int number;
    int wire;                // 0 varint, 2 length-delimited
    std::uint64_t value;     // of a varint
    std::string_view bytes;  // of a length-delimited field
};

// A varint of at most ten bytes with no needless zero byte at its end.
std::optional<std::uint64_t> readVarint(std::string_view& s) {
    std::uint64_t v = 0;
    // Seven bits per byte, lowest group first; ten bytes cover 64 bits. Running out of input
    // before a byte below 0x80 returns nothing.
    for (int i = 0; i < 10 && !s.empty(); ++i) {
        const auto b = static_cast<unsigned char>(s.front());
        s.remove_prefix(1);
        v |= std::uint64_t{b & 0x7Fu} << (7 * i);
        // A final 0 after other bytes is padding a minimal encoder never writes: 0x80 0x00 reads
        // as 0 but is refused, while a lone 0x00 is accepted as 0.
        if (b < 0x80) return b == 0 && i > 0 ? std::nullopt : std::optional(v);
    }
    return std::nullopt;
}

// The fields of one message; nothing when the bytes are not one message of
// varint and length-delimited fields in ascending order (repeats allowed).
std::optional<std::vector<Field>> fieldsOf(std::string_view s) {
    std::vector<Field> out;
    while (!s.empty()) {
        const auto key = readVarint(s);
        if (!key) return std::nullopt;
        // The key packs the field number above three bits of wire type: key 0x12 = 18 gives field
        // 2, wire 2.
        Field f{static_cast<int>(*key >> 3), static_cast<int>(*key & 7), 0, {}};
        // Field 0 does not exist, and a lower number after a higher one breaks encoder order;
        // equal numbers pass, for repeated fields.
        if (f.number == 0 || (!out.empty() && f.number < out.back().number)) return std::nullopt;
        if (f.wire == 0) {
            const auto v = readVarint(s);
            if (!v || *v == 0) return std::nullopt;  // an encoder leaves zero out
            f.value = *v;
        } else if (f.wire == 2) {
            const auto n = readVarint(s);
            // A declared length past the remaining bytes means the nesting is broken.
            if (!n || *n > s.size()) return std::nullopt;
            f.bytes = s.substr(0, *n);
            s.remove_prefix(*n);
        } else {
            return std::nullopt;
        }
        out.push_back(f);
    }
    return out;
}

// Field numbers in order, as text: "1 2 2 3".
std::string numbers(const std::vector<Field>& fields) {
    std::string s;
    for (const Field& f : fields) s += (s.empty() ? "" : " ") + std::to_string(f.number);
    return s;
}

// The first field with that number, or null; later repeats are never reached.
const Field* field(const std::vector<Field>& fields, int number) {
    for (const Field& f : fields)
        if (f.number == number) return &f;
    return nullptr;
}

std::string_view bytesOf(const std::vector<Field>& fields, int number) {
    const Field* f = field(fields, number);
    // A missing field or a varint gives an empty view, which fieldsOf reads as a message with no
    // fields, so chained lookups fail on the number checks rather than on a null.
    return f && f->wire == 2 ? f->bytes : std::string_view{};
}

// A thor address: 38 characters from the bech32 alphabet, which leaves out 1, b, i and o.
const std::regex thorAddress("thor1[02-9ac-hj-np-z]{38}");
const std::regex hash("[0-9A-F]{64}");

// A common Coin: asset {chain, symbol, ticker[, trade]}, amount in digits.
bool isCoin(std::string_view bytes) {
    const auto coin = fieldsOf(bytes);
    if (!coin || (numbers(*coin) != "1 2" && numbers(*coin) != "1 2 3")) return false;
    const auto asset = fieldsOf(bytesOf(*coin, 1));
    if (!asset || (numbers(*asset) != "1 2 3" && numbers(*asset) != "1 2 3 5")) return false;
    return allDigits(bytesOf(*coin, 2));
}

// Summaries put the type name in a 23-column field, e.g. MsgSend followed by 16 spaces.
std::string padded(std::string_view type) { return std::string(type) + std::string(23 - type.size(), ' '); }

TEST(MempoolTx, EveryTransactionIsWellFormedAndHoldsWhatItsTypeHolds) {
    const auto p = testing::play(77, 12000);
    std::map<std::string, std::size_t> types;
    std::string bytes;
    Failures f;
    for (const auto& s : p.steps) {
        const auto e = tarnel::feed::testing::decodeEnvelope(s.envelope);
        if (!e || e->Channel != "mempool" || e->Type != "new_tx") continue;
        // The tx member is base64 of the protobuf bytes, decoded into the reused buffer that every
        // Field view below points into.
        const std::string tx = text(members(e->Data), "tx");
        if (!text::testing::base64Decode(tx, bytes)) {
            f.add("base64", tx);
            continue;
        }
        const auto top = fieldsOf(bytes);
        if (!top || numbers(*top) != "1 2 3" || bytesOf(*top, 3).size() != 64) {
            f.add("Tx is body, auth_info and a 64-byte signature", tx);
            continue;
        }
        const auto body = fieldsOf(bytesOf(*top, 1));
        // The body's first field is an Any: a type URL in field 1 and the packed message in field
        // 2.
        const auto any = body ? fieldsOf(bytesOf(*body, 1)) : std::nullopt;
        // Short-circuiting keeps each dereference behind its null check; a failure skips the rest,
        // since everything below reads body and any.
        if (!body || (numbers(*body) != "1" && numbers(*body) != "1 2") || !any || numbers(*any) != "1 2") {
            f.add("TxBody is one message and a memo", tx);
            continue;
        }

        // auth_info: one signer with a secp256k1 key in direct mode, and a fee.
        const auto auth = fieldsOf(bytesOf(*top, 2));
        const auto signer = auth ? fieldsOf(bytesOf(*auth, 1)) : std::nullopt;
        const auto keyAny = signer ? fieldsOf(bytesOf(*signer, 1)) : std::nullopt;
        // keyAny's field 2 wraps the key message, whose field 1 must be a 33-byte compressed point
        // starting with 02 or 03.
        const auto key = keyAny ? fieldsOf(bytesOf(*keyAny, 2)) : std::nullopt;
        const auto mode = signer ? fieldsOf(bytesOf(*signer, 2)) : std::nullopt;
        const auto single = mode ? fieldsOf(bytesOf(*mode, 1)) : std::nullopt;
        if (!auth || numbers(*auth) != "1 2" || !signer || !keyAny ||
            bytesOf(*keyAny, 1) != "/cosmos.crypto.secp256k1.PubKey" || !key || bytesOf(*key, 1).size() != 33 ||
            (bytesOf(*key, 1)[0] != 2 && bytesOf(*key, 1)[0] != 3) || !single || numbers(*single) != "1" ||
            (*single)[0].value != 1 || !fieldsOf(bytesOf(*auth, 2)))
            f.add("auth_info", tx);

        // A bad auth_info is recorded without skipping: the message itself is still checked.
        const std::string_view url = bytesOf(*any, 1);
        // The short type follows the last dot: /types.MsgDeposit gives MsgDeposit; with no dot,
        // npos + 1 wraps to 0 and the whole URL is kept.
        const std::string type(url.substr(url.rfind('.') + 1));
        ++types[type];
        const auto msg = fieldsOf(bytesOf(*any, 2));
        if (!msg) {
            f.add("message", tx);
            continue;
        }
        // decodeMemo gets the base64 text, not the decoded bytes; each branch compares its summary
        // with what the fields hold.
        const std::string summary = render::decodeMemo(tx, style::Profile::none);
        if (url == "/types.MsgDeposit") {
            // coins, memo, signer: and the summary shows exactly that memo.
            const std::string memo(bytesOf(*msg, 2));
            if (numbers(*msg) != "1 2 3" || !isCoin(bytesOf(*msg, 1)) || bytesOf(*msg, 3).size() != 20)
                f.add("MsgDeposit fields", tx);
            // E.g. MsgDeposit, 13 spaces, then the memo exactly.
            if (summary != padded(type) + memo) f.add("deposit summary is not its memo", summary + " / " + memo);
        } else if (url == "/cosmos.bank.v1beta1.MsgSend") {
            const auto coin = fieldsOf(bytesOf(*msg, 3));
            if (numbers(*msg) != "1 2 3" || !std::regex_match(std::string(bytesOf(*msg, 1)), thorAddress) ||
                !std::regex_match(std::string(bytesOf(*msg, 2)), thorAddress) || !coin || bytesOf(*coin, 1) != "rune" ||
                !allDigits(bytesOf(*coin, 2))) {
                f.add("MsgSend fields", tx);
                continue;
            }
            if (summary != padded(type) + tarnel::render::testing::shortAmount(bytesOf(*coin, 2)) + " RUNE")
                f.add("send summary is not its amount", summary);
            if (numbers(*body) == "1 2" && !allDigits(bytesOf(*body, 2))) f.add("send memo", tx);
        } else if (url == "/types.MsgObservedTxIn") {
            const auto observed = fieldsOf(bytesOf(*msg, 1));
            const auto inner = observed ? fieldsOf(bytesOf(*observed, 1)) : std::nullopt;
            // Field 1 wraps a record with fields 1, 4, 6 and 8; its field 1 is the inner
            // transaction: hash, two coins at 5 and 6, and a memo at 7 that isTCMemo must accept.
            if (numbers(*msg) != "1 2" || bytesOf(*msg, 2).size() != 20 || !observed ||
                numbers(*observed) != "1 4 6 8" || !bytesOf(*observed, 6).starts_with("thorpub1addwnpep") || !inner ||
                numbers(*inner) != "1 2 3 4 5 6 7" || !std::regex_match(std::string(bytesOf(*inner, 1)), hash) ||
                !isCoin(bytesOf(*inner, 5)) || !isCoin(bytesOf(*inner, 6)) || !render::isTCMemo(bytesOf(*inner, 7))) {
                f.add("MsgObservedTxIn fields", tx);
                continue;
            }
            // Its memo shows only when nothing printable stands before it.
            if (summary != type && summary != padded(type) + std::string(bytesOf(*inner, 7)) + " ")
                f.add("observed summary", summary);
        } else if (url == "/types.MsgNetworkFee") {
            if (numbers(*msg) != "1 2 3 4 5" || bytesOf(*msg, 5).size() != 20) f.add("MsgNetworkFee fields", tx);
            if (summary != type) f.add("network fee summary", summary);
        } else if (url == "/types.MsgSolvency") {
            // rfind at 0 tests that the field list starts with 1 2 3 4; more fields may follow,
            // and field 6 must be 20 bytes.
            if (numbers(*msg).rfind("1 2 3 4", 0) != 0 || bytesOf(*msg, 6).size() != 20)
                f.add("MsgSolvency fields", tx);
        } else if (url == "/types.MsgTssKeysignFail") {
            if (numbers(*msg) != "1 2 3 4 5 6 7" || !bytesOf(*msg, 4).starts_with("OUT:"))
                f.add("MsgTssKeysignFail fields", tx);
        } else {
            f.add("type url", tx);
        }
    }
    EXPECT_TRUE(f.empty()) << f.report();
    // Each type must turn up more than ten times, so every branch above is exercised.
    for (const char* t :
         {"MsgDeposit", "MsgSend", "MsgObservedTxIn", "MsgNetworkFee", "MsgSolvency", "MsgTssKeysignFail"})
        EXPECT_GT(types[t], 10u) << t;
}

}  // namespace
}  // namespace tarnel::sim::network
