// The memo decoder against a reference written plainly for this test: every
// printable run collected into a list first, then each form of the summary
// read from the list in a pass of its own, every piece a string of its own.
// The decoder does all of it in one pass over the bytes, inside the line
// buffer; the two must agree on every transaction.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/memo.hpp"
#include "support/short_forms.hpp"
#include "support/text.hpp"

namespace tarnel::render {
namespace {

bool has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
bool proto(std::string_view s) { return std::find(protoWords.begin(), protoWords.end(), s) != protoWords.end(); }

std::vector<std::string> runsOf(const std::string& bytes) {
    std::vector<std::string> runs;
    std::string run;
    for (const char c : bytes + '\x01') {
        if (c >= 0x20 && c <= 0x7E) {
            run += c;
            continue;
        }
        if (run.size() >= 3) runs.push_back(run);
        run.clear();
    }
    return runs;
}

std::string typed(const std::string& type, const std::string& rest) {
    return text::testing::padRight(type, 22) + " " + rest;
}

std::string referenceSummary(const std::string& tx) {
    const auto decoded = text::testing::base64Decode(tx);
    if (!decoded) return text::sanitize(tx.substr(0, 40)) + (tx.size() > 40 ? "..." : "");
    const std::vector<std::string> runs = runsOf(*decoded);

    std::string type;
    for (const std::string& r : runs) {
        if (!has(r, "Msg")) continue;
        if (r[0] == '/') {
            type = r.substr(1);
            if (const auto dot = type.rfind('.'); dot != std::string::npos) type = type.substr(dot + 1);
        } else if (type.empty()) {
            type = r.substr(r.find("Msg"));
            type = type.substr(0, type.find('.'));
        }
    }
    std::string memo;
    for (const std::string& r : runs) {
        const std::string cleaned = cleanMemo(r) == r ? r : r.substr(1);
        if ((isTCMemo(r) || isTCMemo(r.substr(1))) && cleaned.size() > memo.size())
            memo = isTCMemo(r) ? r : r.substr(1);
    }
    if (memo.empty() && type == "MsgDeposit") {
        for (const std::string& r : runs) {
            if (!proto(r) && r[0] != '/' && !has(r, "Msg") && (has(r, ":") || has(r, "/"))) {
                memo = r;
                break;
            }
        }
    }
    if (!memo.empty()) return type.empty() ? std::string(cleanMemo(memo)) : typed(type, std::string(cleanMemo(memo)));
    if (type == "MsgSend") {
        for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
            const std::string& a = runs[i + 1];
            if (runs[i] == "rune" && std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return typed(type, tarnel::render::testing::shortAmount(a) + " RUNE");
        }
    }
    if (!type.empty()) {
        std::vector<std::string> details;
        for (std::string r : runs) {
            if (const auto brace = r.find('{'); brace != std::string::npos) {
                r = r.substr(brace);
                if (has(r, "}")) r = r.substr(0, r.rfind('}') + 1);
            }
            if (r.size() < 6 || proto(r) || r[0] == '/' || has(r, "Msg") || looksLikeContract(r)) continue;
            bool address = false;
            for (const auto p : addressPrefixes) address = address || r.starts_with(p);
            if (address) details.push_back(r);
            else if (r[0] == '{') details.push_back(compactJSON(r));
            else if (has(r, ".") && !has(r, " ")) details.push_back(r);
        }
        std::string joined;
        for (const std::string& d : details) joined += (joined.empty() ? "" : "  ") + d;
        // Cut first, then scrubbed: a JSON detail's decoded names may hold
        // controls.
        joined = joined.size() > 100 ? text::sanitize(joined.substr(0, 97)) + "..." : text::sanitize(joined);
        return joined.empty() ? type : typed(type, joined);
    }
    std::string words;
    for (const std::string& r : runs) {
        if (proto(r) || r.size() < 4 || r[0] == '/') continue;
        words += (words.empty() ? "" : " | ") + r;
    }
    if (!words.empty()) return words.substr(0, 120);
    return "tx " + text::sanitize(tx.substr(0, 24)) + "...";
}

// Runs of the kinds the decoder tells apart, joined by non-printable bytes
// and now and then by random binary.
std::string randomTx(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        // clang-format off
        "/types.MsgDeposit", "/cosmos.bank.v1beta1.MsgSend", "/types.MsgObservedTxIn", "MsgSwap.x", "rune",
        "150000000", "12", "=:ETH.ETH:0xabc:0/1/0", "*SWAP:BTC.BTC:bc1q", "+:", "s=:x", "thor1abcdefgh",
        "bc1qxyzw", "0xDEADBEEF", "ETH.USDC-0X1234", ".a-b", "PubKey", "secp256k1", "hello world", "a.b.c",
        "x{\"swap\":{\"limit\":\"100\"}}yz", "{\"a\":1}", "{\"\\u0001\\u202e\\n" + std::string(40, 'n') + "\":{\"k\\t\":\"v\"}}", "{broken", "ok}{\"late\":2", "ab", "abc", "abcd", "hello:world",
        "path/to", "LOAN+:x", "~:y", "$+:z", std::string(60, 'w'), std::string(130, 'v'), "noop", "q.r.s.t.u.v"};
    // clang-format on
    std::string bytes;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
        bytes += static_cast<char>(rng() % 2 ? 0x0a : 0x12);
        bytes += pieces[rng() % pieces.size()];
        if (rng() % 4 == 0) bytes += static_cast<char>(0x80 + rng() % 0x40);
        // Binary like a key or a signature: short printable stretches
        // everywhere, some running into the pieces around them.
        if (rng() % 3 == 0) {
            for (unsigned k = rng() % 90; k > 0; --k) bytes += static_cast<char>(rng());
        }
    }
    return text::testing::base64Encode(bytes);
}

TEST(MemoReference, TheOnePassDecoderAgreesWithThePlainOne) {
    std::mt19937 rng(1215);
    std::string line = "12:00:00 mempool  new       ";  // the decoder writes after what is there
    const std::size_t head = line.size();
    for (int i = 0; i < 20000; ++i) {
        std::string tx = randomTx(rng);
        if (i % 50 == 0) tx = "not base64 " + std::to_string(i) + std::string(i % 7 * 9, '!');
        line.resize(head);
        appendMemo(line, tx, style::Profile::none);
        ASSERT_EQ(line.substr(head), referenceSummary(tx)) << tx;
        ASSERT_EQ(decodeMemo(tx, style::Profile::none), referenceSummary(tx)) << tx;
    }
    // Transactions past the room a thread keeps, between ones within it:
    // each is decoded in room of its own, and the kept room is still right
    // for the next.
    for (const std::size_t binary : {70000u, 200000u}) {
        std::string bytes(binary, '\x01');
        for (char& c : bytes) c = static_cast<char>(rng() % 2 ? rng() % 32 : rng());
        bytes += "\x0a=:BTC.BTC:bc1qlarge\x12";
        for (const std::string& tx : {text::testing::base64Encode(bytes), randomTx(rng)}) {
            ASSERT_EQ(decodeMemo(tx, style::Profile::none), referenceSummary(tx)) << tx.size();
        }
    }
}

}  // namespace
}  // namespace tarnel::render
