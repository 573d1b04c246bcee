/*
 * Checks the render formatters: the short forms of asset names and amounts, the colour picked from
 * a hash of an id, and the one-line bodies for pools, inbound, mimir, swaps and mempool events.
 * Each body is checked both plain (Profile::none) and with 256-colour escapes (Profile::ansi256).
 * Swaps bodies share a SwapPairs memory keyed by tx id: it is filled by new events or a snapshot
 * prefill and emptied by complete, so several tests call swapsBody in sequence and inspect the
 * memory between calls. The last tests go end to end through render and Road::line. A payload
 * scanned inside an envelope must render like the same payload scanned alone or given as text, and
 * control bytes from the feed must come out as U+FFFD in every body.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/json/record.hpp"
#include "lib/text/utf8.hpp"
#include "payload_text.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/hash_style.hpp"
#include "render/render.hpp"
#include "support/short_forms.hpp"

namespace tarnel::render {
namespace {

using namespace payload_text;

using style::Profile;

// The grey letters, colour 243, that coloured bodies put before rune, asset and gas amounts. The
// plain forms show the bare letter instead.
const std::string R = "\x1b[38;5;243mR\x1b[0m";
const std::string A = "\x1b[38;5;243mA\x1b[0m";
const std::string G = "\x1b[38;5;243mG\x1b[0m";
// U+FFFD encoded in UTF-8, the character scrubbed control bytes become.
const std::string fffd = "\xEF\xBF\xBD";

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Traced: an asset loses the chain before its first '.' and anything from the '-', so
// "ETH.USDC-0X1234ABCD" becomes "USDC" and "A.B.C-D" becomes "B.C". Forms with '~' or '/', and
// text starting with '-', stay whole, and "" becomes "?". Amounts have eight implied decimals. Up
// to eight digits print all of them ("5" becomes 0.00000005); longer ones keep two decimals,
// truncated, so 199999999 becomes 1.99. Only "" and "0" become the bare "0", and the characters
// are never checked to be digits.
TEST(ShortForms, AssetsAndAmounts) {
    // clang-format off
    struct {
        const char* in;
        const char* out;
    } assets[] = {{"BTC.BTC", "BTC"},  {"ETH.USDC-0X1234ABCD", "USDC"}, {"ETH~USDC-0X1234ABCD", "ETH~USDC"},
                  {"GAIA.ATOM", "ATOM"}, {"RUNE", "RUNE"}, {"-ABC", "-ABC"}, {"AVAX/AVAX", "AVAX/AVAX"},
                  {"", "?"}, {"ETH~-X", "ETH~-X"}, {"A.B.C-D", "B.C"}};
    for (const auto& c : assets) EXPECT_EQ(tarnel::render::testing::shortAsset(c.in), c.out) << c.in;

    struct {
        const char* in;
        const char* out;
    } amounts[] = {{"", "0"}, {"0", "0"}, {"00", "0.00000000"}, {"5", "0.00000005"}, {"12345678", "0.12345678"},
                   {"123456789", "1.23"}, {"199999999", "1.99"}, {"2500000000", "25.00"}, {"abcdefghij", "ab.cd"}};
    for (const auto& c : amounts) EXPECT_EQ(tarnel::render::testing::shortAmount(c.in), c.out) << c.in;
    // Amounts too long for the room a short form is built in, and as a
    // column, padded or not, with and without bytes to scrub.
    for (const std::size_t digits : {60u, 61u, 62u, 63u, 64u, 200u}) {
        // The integer part is every digit but the last eight. At 200 digits that is 192 sevens
        // followed by ".12", with nothing cut for length.
        const std::string amount = std::string(digits - 8, '7') + "12345678";
        EXPECT_EQ(tarnel::render::testing::shortAmount(amount), std::string(digits - 8, '7') + ".12") << digits;
        std::string column = "|";
        appendAmountColumn(column, amount, 14);
        // A short form longer than the width of 14 is appended whole, with no padding and no cut.
        EXPECT_EQ(column, "|" + std::string(digits - 8, '7') + ".12") << digits;
    }
    const struct {
        std::string in;
        std::size_t width;
        std::string out;
    } columns[] = {{"5", 14, "0.00000005    "}, {"123456789", 3, "1.23"}, {"", 2, "0 "},
                   {"12\x1b" "3456789", 10, "12.\xEF\xBF\xBD" "3     "},
                   {"caf\xC3\xA9" "12345678", 8, "caf\xC3\xA9.12 "}};
    for (const auto& c : columns) {
        std::string column;
        appendAmountColumn(column, c.in, c.width);
        EXPECT_EQ(column, c.out) << c.in;
    }
}

// The colour is hashPalette[h mod 10], where h = h·31 + codepoint over the code points. For "abc",
// h = 97·961 + 98·31 + 99 = 96354, which gives entry 4, "175". For "", h = 0, which gives entry 0,
// "109".
TEST(HashStyle, WorkedColours) {
    struct {
        const char* in;
        const char* colour;
    } cases[] = {{"", "109"}, {"abc", "175"}, {"9F3A1C2B", "139"}, {"\xFF", "108"}};
    for (const auto& c : cases) {
        EXPECT_EQ(hashStyle(c.in), style::Style().foreground(c.colour)) << c.in;
    }
    // A byte that begins no character counts as U+FFFD: 65533 mod 10 picks entry 3, "108".

    // Texts of every length up to three eight-byte steps, with a character
    // of two bytes (or a stray byte) at every place, against the sum worked
    // one code point at a time.
    const auto reference = [](std::string_view text) {
        // An independent reference that works one code point at a time. std::uint32_t arithmetic
        // wraps modulo 2^32, so long texts check the overflow behaviour too.
        std::uint32_t h = 0;
        for (std::size_t i = 0; i < text.size();) {
            const text::Decoded d = text::decodeAt(text, i);
            h = h * 31u + static_cast<std::uint32_t>(d.codePoint);
            i += d.length;
        }
        return style::Style().foreground(hashPalette[h % hashPalette.size()]);
    };
    // clang-format on
    for (std::size_t n = 0; n <= 24; ++n) {
        std::string ascii;
        // The characters cycle through '0' to 'Z', all single-byte ASCII, so n bytes make n code
        // points.
        for (std::size_t i = 0; i < n; ++i) ascii += static_cast<char>('0' + (i * 7) % 43);
        EXPECT_EQ(hashStyle(ascii), reference(ascii)) << ascii;
        for (std::size_t at = 0; at <= n; ++at) {
            // A two-byte é, or a stray 0xFF, is inserted at every position, so a character that is
            // multi-byte or invalid lands on each side of every eight-byte boundary.
            for (const std::string odd : {"\xC3\xA9", "\xFF"}) {
                const std::string text = ascii.substr(0, at) + odd + ascii.substr(at);
                EXPECT_EQ(hashStyle(text), reference(text)) << n << " " << at;
            }
        }
    }
}

// Layout: the asset is padded to 14 characters, then a space. Next come R and the rune amount
// padded to 14, a space, then A and the asset amount padded to 14. Two spaces and the status
// follow unless it is "Available". Pools keep the chain but cut the part from '-'. An empty
// payload has an empty status that is not "Available", hence the trailing two spaces and an empty
// coloured span.
TEST(Pools, Bodies) {
    struct {
        const char* name;
        std::string payload;
        std::string plain;
        std::string coloured;
    } cases[] = {
        {"worked example",
         R"({"asset":"BTC.BTC","balance_rune":"123456789000","balance_asset":"250000000","status":"Available"})",
         "BTC.BTC" + sp(8) + "R1234.56" + sp(8) + "A2.50" + sp(10),
         "BTC.BTC" + sp(8) + R + "1234.56" + sp(8) + A + "2.50" + sp(10)},
        {"status other than Available is shown after two spaces",
         R"({"asset":"ETH.USDC-0X1234ABCD","balance_rune":"1","balance_asset":"0","status":"Staged"})",
         "ETH.USDC" + sp(7) + "R0.00000001" + sp(4) + " A0" + sp(13) + "  Staged",
         "ETH.USDC" + sp(7) + R + "0.00000001" + sp(4) + " " + A + "0" + sp(13) + "  \x1b[38;5;186mStaged\x1b[0m"},
        {"empty payload", "", sp(14) + " R0" + sp(13) + " A0" + sp(13) + "  ",
         sp(14) + " " + R + "0" + sp(13) + " " + A + "0" + sp(13) + "  \x1b[38;5;186m\x1b[0m"},
        {"a mistyped member leaves only its own field",
         R"({"asset":"-ABC","balance_rune":5,"balance_asset":"5","status":"Available"})",
         "-ABC" + sp(11) + "R0" + sp(13) + " A0.00000005" + sp(4), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(poolsBody("update", c.payload, Profile::none), c.plain) << c.name;
        // The mistyped case is checked plain only, since its coloured form is given as an empty
        // string.
        if (!c.coloured.empty()) {
            EXPECT_EQ(poolsBody("update", c.payload, Profile::ansi256), c.coloured) << c.name;
        }
    }
}

// Layout: the chain is padded to 5, a long one is shown whole, then two spaces, "active" or
// "HALTED", two spaces and G with the gas rate. Only a JSON true halts, so the string "true" still
// reads active. Unknown members such as outbound_fee are ignored.
TEST(Inbound, Bodies) {
    struct {
        const char* name;
        std::string payload;
        std::string plain;
    } cases[] = {
        {"active", R"({"chain":"BTC","halted":false,"gas_rate":"12","outbound_fee":"x"})", "BTC    active  G12"},
        {"halted", R"({"chain":"ETH","halted":true,"gas_rate":"30"})", "ETH    HALTED  G30"},
        {"halted as a string is a mismatch", R"({"chain":"GAIA","halted":"true","gas_rate":"1"})", "GAIA   active  G1"},
        {"empty payload", "", sp(5) + "  active  G"},
        {"long chain is not cut", R"({"chain":"LONGCHAIN"})", "LONGCHAIN  active  G"},
    };
    for (const auto& c : cases) EXPECT_EQ(inboundBody("update", c.payload, Profile::none), c.plain) << c.name;
    EXPECT_EQ(inboundBody("update", R"({"chain":"BTC","halted":true,"gas_rate":"7"})", Profile::ansi256),
              "BTC    \x1b[38;5;174mHALTED\x1b[0m  " + G + "7");
    EXPECT_EQ(inboundBody("update", R"({"chain":"BTC"})", Profile::ansi256),
              "BTC    \x1b[38;5;151mactive\x1b[0m  " + G);
}

// Layout: the key is padded to 30, then a space and the value. String values lose their quotes,
// while objects and escapes appear as written, with no decoding. Only the exact key MAXRUNESUPPLY
// is noisy. Text that is not a JSON object is shown raw but scrubbed. Lines are cut at 100 bytes:
// 40 K, a space and 59 v.
TEST(Mimir, BodiesAndNoise) {
    // clang-format off
    struct {
        const char* name;
        std::string payload;
        std::string body;
        bool noisy;
    } cases[] = {
        {"noisy key", R"({"key":"MAXRUNESUPPLY","value":50000000000000000})",
         "MAXRUNESUPPLY" + sp(17) + " 50000000000000000", true},
        {"lower case is not noisy", R"({"key":"maxrunesupply","value":1})", "maxrunesupply" + sp(17) + " 1", false},
        {"string value loses its quotes", R"({"key":"HALTTRADING","value":"yes"})", "HALTTRADING" + sp(19) + " yes", false},
        {"objects show as written", R"({"value":{"a": [1, 2]},"key":"K"})", "K" + sp(29) + R"( {"a": [1, 2]})", false},
        {"escapes stay as written", R"({"key":"A\u0041","value":"\"q\""})", "A\\u0041" + sp(23) + " \\\"q\\", false},
        {"null payload", "null", sp(30) + " ", false},
        {"not an object: raw text", "[1,2]", "[1,2]", false},
        {"not JSON: raw text", "MAXRUNESUPPLY", "MAXRUNESUPPLY", false},
        {"long key pushes the value and the text is cut at 100 bytes",
         R"({"key":")" + std::string(40, 'K') + R"(","value":")" + std::string(80, 'v') + R"("})",
         std::string(40, 'K') + " " + std::string(59, 'v'), false},
        {"controls in raw text are scrubbed", "\x1b[2J", fffd + "[2J", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // noisy starts opposite to the expected value, so each case proves that mimirBody writes
        // the flag, whether to true or to false.
        bool noisy = !c.noisy;
        EXPECT_EQ(mimirBody("set", c.payload, noisy), c.body) << c.name;
        EXPECT_EQ(noisy, c.noisy) << c.name;
    }
}

const std::string swapId = "9F3A1C2B77D04E8F";
// Bodies show the first eight characters of a tx id. The hash colour of this prefix is 139, as in
// the HashStyle table.
const std::string id = "9F3A1C2B";

// members is spliced in right after tx_id, so it must begin with a comma or be empty.
std::string swap(const std::string& members) { return R"({"tx_id":")" + swapId + R"(")" + members + "}"; }

// Layout: id, two spaces, the pair padded to 20, two spaces, then a part that depends on the type.
// The progress and complete calls carry no assets and still show BTC -> USDC, which was remembered
// from the first new call. A missing deposit prints as deposit=0.
TEST(Swaps, WorkedBodies) {
    SwapPairs pairs;
    EXPECT_EQ(swapsBody(pairs, "new",
                        swap(R"(,"source_asset":"BTC.BTC","target_asset":"ETH.USDC-0X1234ABCD","deposit":"50000000")"),
                        Profile::none),
              id + "  BTC -> USDC" + sp(9) + "  deposit=0.50000000");
    EXPECT_EQ(
        swapsBody(pairs, "progress", swap(R"(,"count":3,"quantity":10,"in":"150000000","out":"0")"), Profile::none),
        id + "  BTC -> USDC" + sp(9) + "  in=1.50       out=0         " + "    3/10    30%");
    EXPECT_EQ(swapsBody(pairs, "new", swap(R"(,"source_asset":"BTC.BTC","target_asset":"ETH.USDC-0X1234ABCD")"),
                        Profile::ansi256),
              "\x1b[38;5;139m" + id + "\x1b[0m  BTC -> USDC" + sp(9) + "  deposit=0");
    EXPECT_EQ(swapsBody(pairs, "complete", swap(""), Profile::ansi256),
              "\x1b[38;5;139m" + id + "\x1b[0m  BTC -> USDC" + sp(9) + "  \x1b[38;5;151mdone\x1b[0m");
}

// The percentage is count·100/quantity, truncated: 1/3 gives 33. It is 0 when quantity is 0 and
// capped at 100, while negatives pass through. (2^63−1)·100 wraps to −100 modulo 2^64, so the huge
// count shows -100%. A float count is a type mismatch and reads as 0.
TEST(Swaps, ProgressForms) {
    struct {
        const char* name;
        std::string payload;
        std::string tail;  // after the id and the pair
    } cases[] = {
        {"no quantity", R"({"count":5,"quantity":0})", "    5/0      0%"},
        {"capped at 100", R"({"count":12,"quantity":10})", "   12/10   100%"},
        {"truncated", R"({"count":1,"quantity":3})", "    1/3     33%"},
        {"negative as computed", R"({"count":-5,"quantity":10})", "   -5/10   -50%"},
        {"huge count wraps, never traps", R"({"count":9223372036854775807,"quantity":1})",
         "  9223372036854775807/1    -100%"},
        {"in and out both zero drop the in part", R"({"in":"0","out":"0","count":1,"quantity":2})", "    1/2     50%"},
        {"in zero out five keeps it", R"({"in":"0","out":"5","count":1,"quantity":2})",
         "  in=0          out=0.00000005    1/2     50%"},
        {"a float count is a mismatch", R"({"count":1.5,"quantity":2})", "    0/2      0%"},
    };
    for (const auto& c : cases) {
        SwapPairs pairs;
        // These payloads carry no tx_id, so the empty id leaves the body starting with "  ? -> ?",
        // and a fresh memory per case keeps the cases independent.
        EXPECT_EQ(swapsBody(pairs, "update", c.payload, Profile::none), "  ? -> ?" + sp(14) + c.tail) << c.name;
    }
}

TEST(Swaps, PairMemoryAcrossASwapsLife) {
    SwapPairs pairs;
    const auto body = [&](const char* type, const std::string& members) {
        return swapsBody(pairs, type, swap(members), Profile::none);
    };
    const std::string btcEth = "BTC -> ETH" + sp(10);
    // substr(10, 20) picks the pair column, which follows the eight-character id and two spaces.
    EXPECT_EQ(body("new", R"(,"source_asset":"BTC.BTC","target_asset":"ETH.ETH")").substr(10, 20), btcEth);
    EXPECT_EQ(body("progress", "").substr(10, 20), btcEth);
    // A given target without a source does not override the remembered pair.
    EXPECT_EQ(body("progress", R"(,"target_asset":"GAIA.ATOM")").substr(10, 20), btcEth);
    EXPECT_EQ(body("complete", "").substr(10, 20), btcEth);
    // complete removed this id's entry, so the next progress for the same id knows no pair.
    EXPECT_EQ(pairs.size(), 0u);
    EXPECT_EQ(body("progress", "").substr(10, 20), "? -> ?" + sp(14));
    // Unknown id with only a target.
    EXPECT_EQ(body("progress", R"(,"target_asset":"GAIA.ATOM")").substr(10, 20), "? -> ATOM" + sp(11));

    // Short ids: five characters whole, no id at all leaves the memory alone.
    EXPECT_EQ(swapsBody(pairs, "new", R"({"tx_id":"ABCDE","source_asset":"X"})", Profile::none).substr(0, 7),
              "ABCDE  ");
    EXPECT_EQ(swapsBody(pairs, "new", R"({"source_asset":"BTC.BTC"})", Profile::none),
              "  BTC -> ?" + sp(12) + "  deposit=0");
    // The count of 1 is ABCDE, since a new call with an id stores its pair (see the
    // escaped-strings test). The progress calls for an unknown id and the new call without tx_id
    // added nothing.
    EXPECT_EQ(pairs.size(), 1u);
}

// The stored value is "source -> target" in short forms, with "?" for a missing target. Entries
// with an empty tx_id or an empty source are skipped, and extra members such as "x" are ignored. A
// later T1 replaces the earlier one, which leaves two entries.
TEST(Swaps, SnapshotsFillTheMemoryAllOrNothing) {
    SwapPairs pairs;
    prefillSwapPairs(pairs, R"([{"tx_id":"T1","source_asset":"BTC.BTC","target_asset":"ETH.ETH","x":[1]},
                               {"tx_id":"T2","source_asset":"GAIA.ATOM"},
                               {"tx_id":"","source_asset":"BTC.BTC"},
                               {"tx_id":"T3","source_asset":""},
                               {"tx_id":"T1","source_asset":"DOGE.DOGE","target_asset":"BTC.BTC"}])");
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs.get("T1"), "DOGE -> BTC");
    EXPECT_EQ(pairs.get("T2"), "ATOM -> ?");

    // One wrong element, a non-array, truncated text, null or empty input leaves the memory empty,
    // even when earlier elements were valid.
    for (const char* bad : {R"([{"tx_id":"T9","source_asset":"BTC.BTC"},{"tx_id":7}])", R"({"tx_id":"T9"})",
                            R"([{"tx_id":"T9","source_asset":"BTC.BTC"},3])", "[", "null", ""}) {
        SwapPairs none;
        prefillSwapPairs(none, bad);
        EXPECT_EQ(none.size(), 0u) << bad;
    }
}

TEST(Mempool, BodyAndNoise) {
    bool noisy = false;
    // A tx that fails base64 decoding is shown as its text. A non-string tx, or an empty payload,
    // shows the placeholder "tx ...", grey when coloured. Neither sets noisy.
    EXPECT_EQ(mempoolBody(R"({"tx":"not base64!"})", noisy, Profile::none), "not base64!");
    EXPECT_FALSE(noisy);
    EXPECT_EQ(mempoolBody(R"({"tx":7})", noisy, Profile::none), "tx ...");
    EXPECT_EQ(mempoolBody("", noisy, Profile::ansi256), "\x1b[38;5;243mtx ...\x1b[0m");
    // "/types.MsgObservedTxOutVoter" and a signer address.
    const std::string tx = "ChwvdHlwZXMuTXNnT2JzZXJ2ZWRUeE91dFZvdGVyEgt0aG9yMWFiY2RlZg==";
    EXPECT_EQ(mempoolBody(R"({"tx":")" + tx + R"("})", noisy, Profile::none), "MsgObservedTxOutVoter  thor1abcdef");
    EXPECT_TRUE(noisy);
}

TEST(Render, EveryChannelThroughTheLine) {
    using namespace std::chrono;
    // A fixed time, so the line's clock reads 12:00:00 whatever the host's time.
    const auto noon = sys_days{2026y / December / 15} + hours(12);
    Road road;
    const auto line = [&](const char* channel, const char* type, const std::string& data) {
        return render(road, channel, type, data, noon, Profile::none);
    };
    // The snapshot fills the road's pair memory on its way to its line.
    EXPECT_EQ(
        line("swaps", "snapshot", R"([{"tx_id":"9F3A1C2B","source_asset":"BTC.BTC","target_asset":"ETH.ETH"}])").line,
        "12:00:00 swaps    snapshot  snapshot received");
    // The pair comes from the snapshot handled on the same road a call earlier.
    EXPECT_EQ(line("swaps", "update", R"({"tx_id":"9F3A1C2B","count":1,"quantity":2})").line,
              "12:00:00 swaps    update    9F3A1C2B  BTC -> ETH" + sp(10) + "    1/2     50%");
    const auto mimir = line("mimir", "set", R"({"key":"MAXRUNESUPPLY","value":1})");
    EXPECT_TRUE(mimir.noisy);
    EXPECT_EQ(line("pools", "snapshot", "[]").line, "12:00:00 pools    snapshot  snapshot received");
    EXPECT_FALSE(line("inbound", "update", "{}").noisy);
}

TEST(Formatters, EscapedPayloadStringsAreShownDecoded) {
    SwapPairs pairs;
    EXPECT_EQ(swapsBody(pairs, "new", R"({"tx_id":"\u0041BCDE","source_asset":"BTC.\u0042TC","deposit":"5\u0030"})",
                        Profile::none),
              "ABCDE  BTC -> ?" + sp(12) + "  deposit=0.00000050");
    EXPECT_EQ(pairs.get("ABCDE"), "BTC -> ?");
    EXPECT_EQ(
        poolsBody("update", R"({"asset":"BTC.\u0042TC","balance_rune":"1","status":"St\u0061ged"})", Profile::none),
        "BTC.BTC" + sp(8) + "R0.00000001" + sp(4) + " A0" + sp(13) + "  Staged");
    EXPECT_EQ(inboundBody("update", R"({"chain":"\u0042TC","gas_rate":"1\u0032"})", Profile::none),
              "BTC    active  G12");
}

// Three roads render every channel, type and payload combination. One renders the Scanned captured
// from the envelope's data member, one renders scanned(payload), and one renders from the text.
// Each road keeps its own pair memory, so the two rounds compare the paths both before and after
// the memory is filled. The channel "other", and payloads that are not objects, are included too.
TEST(Formatters, APayloadFromTheEnvelopesPassRendersAsScannedAlone) {
    using namespace std::chrono;
    const auto noon = sys_days{2026y / December / 15} + hours(12);
    const std::vector<std::string> payloads = {
        R"({"tx_id":"9F3A1C2B7D","source_asset":"BTC.BTC","target_asset":"ETH.ETH","deposit":"5","count":1,"quantity":2})",
        R"({"tx_id":"9F3A1C2B7D","in":"150000000","out":"7","count":3,"quantity":10,"x":{"y":[1,"}"]}})",
        R"({"TX_ID":"A\u0042C","count":"1","quantity":2.5})",
        R"({"asset":"ETH.USDC-0X1","balance_rune":"1","balance_asset":"0","status":"Staged"})",
        R"({"chain":"BTC","halted":true,"gas_rate":"12"})",
        R"({"tx":"ChwvdHlwZXMuTXNnT2JzZXJ2ZWRUeE91dFZvdGVyEgt0aG9yMWFiY2RlZg=="})",
        R"({"key":"MAXRUNESUPPLY","value":1})",
        R"({"tx":7,"asset":null})",
        "[1,2]",
        R"("text")",
        "null",
        "",
    };
    for (const char* channel : {"swaps", "pools", "inbound", "mempool", "mimir", "other"}) {
        for (const char* type : {"new", "update", "complete", "snapshot"}) {
            for (const std::string& payload : payloads) {
                // The payload inside an envelope, its members recorded in the
                // envelope's pass; an absent payload is kind null with no bytes.
                const std::string envelope =
                    payload.empty() ? std::string("{}") : R"({"data": )" + payload + R"( ,"channel":1})";
                json::Scanned fromEnvelope;
                json::Record record;
                record.field("data", fromEnvelope);
                // ASSERT_NE ends the whole test if the envelope fails to decode, since the
                // captured Scanned would then be meaningless.
                ASSERT_NE(record.decode(envelope), json::Status::invalid) << envelope;
                const json::Scanned alone = scanned(payload);

                Road aloneRoad, envelopeRoad, textRoad;
                bool noisy = false;
                for (int round = 0; round < 2; ++round) {  // the second round sees the pair memory
                    const std::string fromAlone(aloneRoad.line(channel, type, alone, noon, Profile::ansi256, noisy));
                    const std::string fromTheEnvelope(
                        envelopeRoad.line(channel, type, fromEnvelope, noon, Profile::ansi256, noisy));
                    EXPECT_EQ(fromTheEnvelope, fromAlone) << channel << " " << type << " " << payload;
                    EXPECT_EQ(fromAlone, render(textRoad, channel, type, payload, noon, Profile::ansi256).line)
                        << channel << " " << type << " " << payload;
                }
            }
        }
    }
}

TEST(Formatters, FeedTextIsScrubbedEverywhere) {
    SwapPairs pairs;
    bool noisy = false;
    // JSON escapes for ESC and BEL around text. A body is meant to decode them and then scrub the
    // resulting control bytes.
    const std::string esc = R"(\u001b]52;c;x\u0007)";
    const std::vector<std::string> bodies = {
        poolsBody("update", R"({"asset":")" + esc + R"(","balance_rune":")" + esc + R"(","status":")" + esc + R"("})",
                  Profile::none),
        swapsBody(pairs, "new",
                  R"({"tx_id":")" + esc + R"(","source_asset":")" + esc + R"(","deposit":")" + esc + R"("})",
                  Profile::none),
        swapsBody(pairs, "update", R"({"tx_id":"x","in":")" + esc + R"("})", Profile::none),
        inboundBody("update", R"({"chain":")" + esc + R"(","gas_rate":")" + esc + R"("})", Profile::none),
        mimirBody("set", "{\"key\":\"\x7f\xc2\x9b\",\"value\":1}", noisy),
        mempoolBody(R"({"tx":")" + esc + R"("})", noisy, Profile::none),
    };
    for (const auto& b : bodies) {
        for (std::size_t i = 0; i < b.size(); ++i) {
            const auto c = static_cast<unsigned char>(b[i]);
            // Rejects C0 bytes, DEL, and 0xC2 followed by 0x80–0x9F, which is how U+0080–U+009F,
            // the C1 controls, are encoded in UTF-8.
            EXPECT_FALSE(c < 0x20 || c == 0x7F ||
                         (c == 0xC2 && i + 1 < b.size() && (static_cast<unsigned char>(b[i + 1]) & 0xE0) == 0x80))
                << b;
        }
        // Every body must hold at least one U+FFFD, proving that the controls were replaced rather
        // than dropped.
        EXPECT_NE(b.find(fffd), std::string::npos) << b;
    }
}

}  // namespace
}  // namespace tarnel::render
