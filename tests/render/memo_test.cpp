/*
 * Unit tests for the memo decoder and its helpers. txOf builds a base64 transaction whose
 * printable runs are exactly the given strings, and pad reproduces the type column that starts a
 * typed summary. The tests check worked summaries, the caps on details (100 bytes, ending in
 * "...") and on words (120 bytes), cutting before scrubbing controls, which bytes end a run, and
 * input that is not base64. Table tests then cover isTCMemo, cleanMemo, looksLikeContract,
 * compactJSON and namesNoisyType one at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/text/utf8.hpp"
#include "render/memo.hpp"
#include "support/text.hpp"

namespace tarnel::render {
namespace {

// A transaction whose printable runs are exactly `runs`: each run framed by
// bytes of the encoding that are not printable.
std::string txOf(const std::vector<std::string>& runs) {
    // Non-printable bytes open the buffer and follow every run, so two runs never merge into one.
    // Each run thus reaches the decoder exactly as written.
    std::string bytes = "\x0a";
    for (const auto& r : runs) {
        bytes += r;
        bytes += "\x12\x01";
    }
    return text::testing::base64Encode(bytes);
}

// The type is left-justified in 22 columns and followed by one space; for example "MsgSend" (7
// bytes) gets 15 spaces plus one, so the text starts at column 23.
std::string pad(const std::string& type) { return type + std::string(22 - type.size(), ' ') + ' '; }

TEST(DecodeMemo, WorkedSummaries) {
    // clang-format off
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        // Expected output under Profile::none. In the send cases a rune run followed by digits
        // shows the amount with eight decimals: 150000000 gives 1.50 and 123 gives 0.00000123.
        std::string summary;
    } cases[] = {
        {"stray byte before the memo", {"/types.MsgDeposit", "*=:ETH.ETH:0xabc123:0/1/0"}, pad("MsgDeposit") + "=:ETH.ETH:0xabc123:0/1/0"},
        {"deposit fallback", {"/types.MsgDeposit", "hello:world"}, pad("MsgDeposit") + "hello:world"},
        {"prefixes ignore case", {"/types.MsgDeposit", "swap:btc.btc:bc1qxyz"}, pad("MsgDeposit") + "swap:btc.btc:bc1qxyz"},
        {"send fallback", {"/cosmos.bank.v1beta1.MsgSend", "thor1aaa", "thor1bbb", "rune", "150000000"}, pad("MsgSend") + "1.50 RUNE"},
        {"first rune passed over", {"/cosmos.bank.v1beta1.MsgSend", "rune", "abc", "rune", "123"}, pad("MsgSend") + "0.00000123 RUNE"},
        {"short runs are no details", {"/types.MsgSetVersion", "1.2.3", "thor1zzzz"}, pad("MsgSetVersion") + "thor1zzzz"},
        {"JSON detail", {"/types.MsgObservedTxIn", "x{\"swap\":{\"limit\":\"100\"}}yz"}, pad("MsgObservedTxIn") + "swap  limit=100"},
        {"last type URL wins", {"MsgFoo.bar", "/a.MsgFirst", "/b.MsgSecond"}, "MsgSecond"},
        {"memo without type", {"=:BTC.BTC:bc1xyz"}, "=:BTC.BTC:bc1xyz"},
        {"words", {"hello world", "abc"}, "hello world"},
        {"bare word", {"MsgSend"}, "MsgSend"},
        {"bare word then type URL", {"MsgSend", "/x.MsgDeposit"}, "MsgDeposit"},
        {"type URL then bare word", {"/x.MsgDeposit", "MsgSend.x"}, "MsgDeposit"},
        {"longest memo wins", {"=:" + std::string(18, 'a'), "=:" + std::string(28, 'b')}, "=:" + std::string(28, 'b')},
        {"first of equals wins", {"=:" + std::string(18, 'a'), "+:" + std::string(18, 'b')}, "=:" + std::string(18, 'a')},
        {"three-byte memo", {"=:x"}, "=:x"},
        {"s=: in upper case", {"S=:btc.btc:addr"}, "S=:btc.btc:addr"},
        {"s=: in lower case", {"s=:btc.btc:addr"}, "s=:btc.btc:addr"},
        {"type URL keeps what follows", {"/types.MsgDeposit.extra-bytes"}, "extra-bytes"},
        {"type URL ending in a dot names none", {"MsgSwap.x", "/types.MsgDeposit.", "hello"}, "MsgSwap.x | hello"},
        {"rune as last run", {"/cosmos.bank.v1beta1.MsgSend", "thor1abcdef", "rune"}, pad("MsgSend") + "thor1abcdef"},
        {"contracts are no details", {"/types.MsgX", "ETH.USDC-0xABCDEF", ".a-bcdefg", "bc1qabcdef"}, pad("MsgX") + "bc1qabcdef"},
        {"decoded JSON names cannot break the line", {"/types.MsgX", R"({"a\nb":{"x\ty":"1\r2"}})"},
         pad("MsgX") + "a b  x y=1\\r2"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(decodeMemo(txOf(c.runs), style::Profile::none), c.summary) << c.name;
}

// Six details of 20 bytes each, joined by two spaces, make 6*20 + 5*2 = 130 bytes. That is cut to
// 97 plus "...", giving 100 bytes after the 23-byte type column, so 123 in all.
TEST(DecodeMemo, LengthsOfDetailsAndWords) {
    // Details joined past 100 bytes: 97 and "...".
    std::vector<std::string> runs = {"/types.MsgThing"};
    for (int i = 0; i < 6; ++i) runs.push_back("thor1" + std::string(15, static_cast<char>('a' + i)));
    const std::string summary = decodeMemo(txOf(runs), style::Profile::none);
    EXPECT_EQ(summary.size(), 23u + 100u);
    EXPECT_EQ(summary.substr(summary.size() - 3), "...");

    // Words past 120 bytes are cut with nothing added.
    const std::string words = decodeMemo(txOf({std::string(70, 'w'), std::string(77, 'v')}), style::Profile::none);
    // 70 + 3 + 77 = 150 bytes of words, cut to exactly 120 with no "..." added.
    EXPECT_EQ(words.size(), 120u);
    EXPECT_EQ(words.substr(70, 3), " | ");
}

// A JSON detail whose decoded name holds controls takes as many bytes of
// the details' 100 as the same name of plain letters, and is cut at the same
// place: each control is then one U+FFFD, never split by the cut.
TEST(DecodeMemo, DetailsAreCutBeforeTheirControlsAreScrubbed) {
    // U+FFFD, three bytes in UTF-8, replaces each control.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string name;  // 'c' a control (written \u0001), 'x' a letter
    } cases[] = {
        {"40 controls, whole", std::string(40, 'c')},
        {"100 controls, whole", std::string(100, 'c')},
        {"101 controls, cut to 97", std::string(101, 'c')},
        {"letters, then controls across the cut", std::string(16, 'x') + std::string(104, 'c')},
        {"one control just before the cut", std::string(96, 'x') + "c" + std::string(23, 'x')},
        {"one control just after it", std::string(97, 'x') + "c" + std::string(22, 'x')},
    };
    for (const Case& c : cases) {
        std::string escaped, shown;
        // The name alone is the detail. It is kept whole up to 100 bytes; beyond that its first 97
        // decoded bytes are kept.
        const std::size_t kept = c.name.size() > 100 ? 97 : c.name.size();
        for (std::size_t i = 0; i < c.name.size(); ++i) {
            escaped += c.name[i] == 'c' ? "\\u0001" : "x";
            // Scrubbing happens after the cut, so a kept control grows to three bytes. With 100
            // controls the text after the type column is 300 bytes, not 100.
            if (i < kept) shown += c.name[i] == 'c' ? fffd : "x";
        }
        if (c.name.size() > 100) shown += "...";
        const std::string summary = decodeMemo(txOf({"/types.MsgX", "{\"" + escaped + "\":1}"}), style::Profile::none);
        EXPECT_EQ(summary, pad("MsgX") + shown) << c.what;
        // Catches a cut that lands inside a replacement character.
        EXPECT_TRUE(text::validUtf8(summary)) << c.what;
    }
}

TEST(DecodeMemo, RunsEndAtEveryByteOutsidePrintableASCII) {
    // Bytes at the edges of printable ASCII, at every place in a word of
    // eight, between two words: a stop splits them, a printable byte joins.
    // clang-format off
    struct Case {
        char byte;
        bool stops;
    } cases[] = {{'\x00', true},  {'\x1f', true},  {' ', false},    {'~', false},
                 {'\x7f', true},  {'\x80', true},  {'\xc2', true},  {'\xff', true}};
    for (const auto& c : cases) {
        // Positions start at 4 because runs shorter than four bytes are left out of the words
        // form, so the left run must be long enough to show.
        for (std::size_t at = 4; at < 20; ++at) {
            std::string bytes(at, 'a');
            bytes += c.byte;
            bytes += "bbbbbbbbbbbbbbbbbbbb";
            // With no Msg run the summary is the words form, so a stop yields two words joined by
            // " | ". A printable byte, space and tilde included, makes one run equal to all the
            // bytes. At most 19 + 3 + 20 = 42 bytes, well under the 120 cap.
            const std::string expected =
                c.stops ? std::string(at, 'a') + " | " + std::string(20, 'b') : bytes;
            EXPECT_EQ(decodeMemo(text::testing::base64Encode(bytes), style::Profile::none), expected)
                << "byte " << int(static_cast<unsigned char>(c.byte)) << " after " << at << " bytes";
        }
    }
}

TEST(DecodeMemo, TextThatIsNotBase64IsShownAsItIs) {
    EXPECT_EQ(decodeMemo("not base64!", style::Profile::none), "not base64!");
    // Beyond 40 bytes, non-base64 text keeps its first 40 and gains "...".
    EXPECT_EQ(decodeMemo(std::string(60, '!'), style::Profile::none), std::string(40, '!') + "...");
    // The space is not a base64 character, so this too is shown as it came.
    EXPECT_EQ(decodeMemo("a b", style::Profile::none), "a b");
    // ...but without control characters.
    EXPECT_EQ(decodeMemo("\x1b[31m", style::Profile::none), "\xEF\xBF\xBD[31m");
}

TEST(MemoHelpers, Tables) {
    struct {
        const char* in;
        bool tc;
    } tcs[] = {{"=:x", true}, {"=:", false}, {"swap:", true}, {"noop", true}, {"NOOPE", true}, {"xswap:", false}, {"$-:a", true}, {"", false}};
    // Rows show that "=:" alone is no memo, a prefix must start the text ("xswap:" fails), and
    // matching ignores case ("NOOPE").
    for (const auto& c : tcs) EXPECT_EQ(isTCMemo(c.in), c.tc) << c.in;

    struct {
        const char* in;
        const char* out;
    } cleans[] = {{"*=:a", "=:a"}, {"=:a", "=:a"}, {"xy", "xy"}, {"**=:a", "**=:a"}, {"a", "a"}};
    // Exactly one leading '*' in front of a memo is dropped; "**=:a" stays as it is.
    for (const auto& c : cleans) EXPECT_EQ(cleanMemo(c.in), c.out) << c.in;

    struct {
        const char* in;
        bool contract;
    } contracts[] = {{"USDC-0XABC", true}, {"usdc-0xabc", true}, {".a-b", true}, {".ab", false}, {"a-b", false}};
    // "-0x" in either case counts as a contract, as does a leading '.' with a '-' somewhere after
    // it; ".ab" and "a-b" alone do not.
    for (const auto& c : contracts) EXPECT_EQ(looksLikeContract(c.in), c.contract) << c.in;

    // For an object of objects, each outer name is followed by its key=value pairs, and names are
    // separated by two spaces. An empty object or array value shows only the name, nested objects
    // stay as JSON, and other or broken input comes back unchanged.
    struct {
        const char* in;
        const char* out;
    } compacts[] = {
        {R"({"swap":{"limit":"100"}})", "swap  limit=100"},
        {R"({"a":{"x":1,"y":"two","z":{"k":1}},"b":2})", "a  x=1 y=two z={\"k\":1}"},
        {R"({"a":{}})", "a"},
        {R"({"a":[1]})", "a"},
        {R"({})", "{}"},
        {R"([1])", "[1]"},
        {R"({"a":)", R"({"a":)"},
        // Decoded names are text as the feed sent it: the summary scrubs them.
        {R"({"a\nb":{"x\ty":"1\r2"}})", "a\nb  x\ty=1\\r2"},
    };
    // clang-format on
    for (const auto& c : compacts) EXPECT_EQ(compactJSON(c.in), c.out) << c.in;
}

// The match is a case-sensitive substring search for a whole noisy type name, so a shortened name
// such as "MsgTssPoo" does not count.
TEST(MemoHelpers, NoiseIsASubstringMatch) {
    EXPECT_TRUE(namesNoisyType(pad("MsgObservedTxOutVoter") + "x"));
    EXPECT_TRUE(namesNoisyType("MsgSetVersion"));
    EXPECT_FALSE(namesNoisyType(pad("MsgSend") + "=:BTC.BTC:bc1"));
    EXPECT_FALSE(namesNoisyType("msgsetversion"));
    // Found anywhere, also after other "Msg" words and inside a word.
    EXPECT_TRUE(namesNoisyType("MsgSend MsgMsgSolvency"));
    EXPECT_TRUE(namesNoisyType("xMsgTssPoolx"));
    EXPECT_FALSE(namesNoisyType("MsgTssPoo MsgNetworkFe Msg"));
}

}  // namespace
}  // namespace tarnel::render
