// Random and mutated payloads through every formatter: nothing may crash, read
// out of bounds (the test build runs under the sanitizers) or let a control
// character from the feed into a line.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/json/record.hpp"
#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "payload_text.hpp"
#include "render/channels.hpp"
#include "render/memo.hpp"
#include "render/render.hpp"
#include "render/road.hpp"
#include "support/text.hpp"

namespace tarnel::render {
namespace {

// Seeds cover well-formed objects of the kinds the channels carry, 64-bit integer extremes, an
// array of objects with missing or empty fields, a nested value with an escaped surrogate pair, a
// base64 tx field, bare scalars, empty input, an escaped ESC, a number out of range and raw bytes
// that are not valid UTF-8.
const std::vector<std::string> seeds = {
    R"({"asset":"ETH.USDC-0X1234ABCD","balance_rune":"123456789000","balance_asset":"250000000","status":"Staged"})",
    R"({"tx_id":"9F3A1C2B77D0","source_asset":"BTC.BTC","target_asset":"ETH~USDC-0X1","last_height":9223372036854775807,"count":-9223372036854775808,"quantity":-1,"deposit":"5","in":"0","out":"7"})",
    R"([{"tx_id":"A","source_asset":"BTC.BTC","target_asset":""},{"tx_id":"B","source_asset":"X"}])",
    R"({"chain":"BTC","halted":true,"gas_rate":"12","gas_rate_units":"sat","address":"bc1q","outbound_fee":false})",
    R"({"key":"MAXRUNESUPPLY","value":{"nested":[1,2,{"deep":"\ud83d\ude00"}]}})",
    R"({"tx":"CiAvdHlwZXMuTXNnRGVwb3NpdBIZKj06RVRILkVUSDoweGFiYzEyMzowLzEvMA=="})",
    // clang-format off
    "null", "", "[]", "{}", "\"\\u001b\"", "1e999", "-0", "{\"a\":\"\xff\xfe\xc2\x9b\"}",
    // clang-format on
};

// Applies 1 to 4 random edits: insert one alphabet byte, erase 1 to 4 bytes, overwrite one byte,
// or truncate at the chosen position. The alphabet mixes JSON syntax with white space, control and
// high bytes, so mutants sit close to valid JSON but carry bytes a formatter must not pass
// through.
std::string mutate(std::mt19937& rng, std::string s) {
    static const std::string alphabet = "{}[]\":,\\0123456789eE+-.tfnulr \t\n\r\x1b\x7f\xc2\x9b\xff";
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the size, which is valid for insert and truncate; erase and
        // overwrite are guarded below because they need an existing byte. On an empty string only
        // insert changes anything.
        const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 4) {
            case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 1:
                // A count past the end is clamped by std::string::erase, so near the end this
                // removes the rest of the string.
                if (at < s.size()) s.erase(at, 1 + rng() % 4);
                break;
            case 2:
                if (at < s.size()) s[at] = alphabet[rng() % alphabet.size()];
                break;
            default: s = s.substr(0, at);  // truncated
        }
    }
    return s;
}

// Each byte is drawn from all 256 values, NUL and high bytes included; n of 0 gives an empty
// string.
std::string randomBytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 256);
    return s;
}

// True when the line holds a byte that could only have come from the feed: an ESC that does not
// open a complete SGR sequence, any other C0 control, DEL, or a UTF-8 encoded C1 control. For
// example "\x1b[1;31mX" passes, while "\x1b[31" with no final m, or "\x1b]", fails.
bool hasFeedControl(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 0x1b) {
            // Our own SGR sequences only: ESC [ digits/semicolons m.
            std::size_t j = i + 1;
            if (j >= line.size() || line[j] != '[') return true;
            ++j;
            while (j < line.size() && ((line[j] >= '0' && line[j] <= '9') || line[j] == ';')) ++j;
            if (j >= line.size() || line[j] != 'm') return true;
            // Setting i to the 'm' lets the loop's increment resume just after the sequence.
            i = j;
            continue;
        }
        // Tabs and line breaks too: one event is one line.
        if (c < 0x20 || c == 0x7F) return true;
        // 0xC2 followed by a byte from 0x80 to 0x9F is the UTF-8 form of U+0080 to U+009F. The
        // bounds check keeps a trailing 0xC2 from reading past the end.
        if (c == 0xC2 && i + 1 < line.size() && (static_cast<unsigned char>(line[i + 1]) & 0xE0) == 0x80) return true;
    }
    return false;
}

TEST(Fuzz, FormattersSurviveAnyPayload) {
    using payload_text::render;
    // A fixed seed makes any failing payload reproducible from the assertion output.
    std::mt19937 rng(20261215);
    // Three separate roads. The two compared below see exactly the same sequence of calls, so
    // their remembered pairs stay in step whatever the first road has taken in.
    Road road(64), aloneRoad(64), envelopeRoad(64);
    // Channel and type are drawn independently of the payload, so payloads also reach formatters
    // for shapes they were never meant for.
    const char* channels[] = {"swaps", "pools", "inbound", "mimir", "mempool", "blocks"};
    const char* types[] = {"new", "complete", "snapshot", "update", "new_tx", "set", "remove"};
    for (int i = 0; i < 20000; ++i) {
        std::string payload;
        switch (i % 4) {
            // clang-format off
        case 0: payload = mutate(rng, seeds[rng() % seeds.size()]); break;
        case 1: payload = randomBytes(rng, rng() % 64); break;
        // Always a well-formed object, with a tx field that is valid base64 of up to 299 random
        // bytes.
        case 2: payload = R"({"tx":")" + text::testing::base64Encode(randomBytes(rng, rng() % 300)) + R"("})"; break;
        default: payload = seeds[rng() % seeds.size()];
                // clang-format on
        }
        const char* channel = channels[rng() % std::size(channels)];
        const char* type = types[rng() % std::size(types)];
        json::Scanned alone;
        // The standalone scan decides whether the envelope comparison below runs for this payload.
        alone.scan(payload);
        // The ansi256 profile adds SGR sequences of the formatter's own; hasFeedControl accepts
        // those and rejects any other escape.
        for (const auto profile : {style::Profile::none, style::Profile::ansi256}) {
            const rendered r = render(road, channel, type, payload, {}, profile);
            ASSERT_FALSE(hasFeedControl(r.line)) << channel << " " << payload;
            // Whatever the line shows, raw must keep the payload byte for byte.
            ASSERT_EQ(r.raw, payload);
        }
        // Across 20000 payloads the pair memory must never grow past the 64 the road was built
        // with.
        ASSERT_LE(road.swapPairs.size(), 64u);

        // A payload the envelope scan accepted renders the same from the
        // members recorded in the envelope's pass as from a scan of its own,
        // pair memory included.
        if (alone.valid()) {
            // As an envelope keeps it: without the white space around it.
            const std::string envelope = R"({"type":"x","data":)" + payload + "}";
            json::Scanned trimmed;
            trimmed.scan(alone.value().raw);
            json::Scanned fromEnvelope;
            json::Record record;
            // Binding data to fromEnvelope makes record.decode fill it during the envelope's
            // single pass, so no second scan of the payload takes place.
            record.field("data", fromEnvelope);
            ASSERT_EQ(record.decode(envelope), json::Status::ok) << envelope;
            bool noisy = false;
            const std::string fromAlone(aloneRoad.line(channel, type, trimmed, {}, style::Profile::ansi256, noisy));
            const std::string_view fromTheEnvelope =
                envelopeRoad.line(channel, type, fromEnvelope, {}, style::Profile::ansi256, noisy);
            ASSERT_EQ(fromAlone, fromTheEnvelope) << channel << " " << type << " " << payload;
            // Equal sizes show that both paths added or evicted the same pairs, not only that they
            // rendered the same line.
            ASSERT_EQ(aloneRoad.swapPairs.size(), envelopeRoad.swapPairs.size());
        }
    }
}

TEST(Fuzz, MemoDecoderSurvivesAnyTransaction) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes = randomBytes(rng, rng() % 200);
        // Sprinkle in pieces that steer the decoder down its rarer paths.
        // clang-format off
        static const char* pieces[] = {"/types.MsgDeposit", "MsgSend", "rune", "12345", "=:", "{\"a\":{\"b\":1}}",
                                       "thor1xyz", "-0x", ".a-b", "PubKey", "{", "}", "Msg."};
        for (int k = 0; k < 3; ++k) bytes.insert(bytes.empty() ? 0 : rng() % bytes.size(), pieces[rng() % std::size(pieces)]);
        // clang-format on
        std::string tx = text::testing::base64Encode(bytes);
        if (i % 5 == 0) tx = mutate(rng, tx);
        const std::string summary = decodeMemo(tx, style::Profile::none);
        ASSERT_FALSE(hasFeedControl(summary)) << tx;
    }
}

}  // namespace
}  // namespace tarnel::render
