#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/text/base64.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/quote.hpp"
#include "lib/text/utf8.hpp"
#include "support/text.hpp"

namespace tarnel::text {
namespace {

TEST(Utf8, InvalidBytesCountOneEach) {
    // clang-format off
    struct Case {
        std::string in;
        std::size_t codePoints;
        bool valid;
    } cases[] = {
        {"", 0, true},
        {"abc", 3, true},
        {"k / \xE2\x86\x91", 5, true},          // an arrow is one character of three bytes
        {"\xF0\x9F\x98\x80", 1, true},          // four-byte emoji
        {"\xFF\xFE", 2, false},                  // bytes that begin nothing
        {"\xE2\x86", 2, false},                  // a truncated sequence
        {"ok\xE2\x86", 4, false},                // one at the end
        {"\xC0\xAF", 2, false},                  // overlong slash
        {"\xED\xA0\x80", 3, false},              // an encoded surrogate
        {"\xF4\x90\x80\x80", 4, false},          // past U+10FFFF
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(codePoints(c.in), c.codePoints) << c.in;
        EXPECT_EQ(validUtf8(c.in), c.valid) << c.in;
    }
}

TEST(Utf8, PaddingCountsCodePointsAndNeverCuts) {
    EXPECT_EQ(testing::padRight("k / \xE2\x86\x91", 14), "k / \xE2\x86\x91" + std::string(9, ' '));
    EXPECT_EQ(testing::padRight("swaps", 8), "swaps   ");
    EXPECT_EQ(testing::padRight("mempoolxyz", 8), "mempoolxyz");
    EXPECT_EQ(testing::padLeft("3", 3), "  3");
    EXPECT_EQ(testing::padLeft("1234", 3), "1234");
}

TEST(Utf8, PaddingAppendsAfterWhatIsThere) {
    std::string out = "x|";
    // clang-format off
    appendPadRight(out, "\xE2\x86\x91" "b", 4);
    // clang-format on
    out += '|';
    // clang-format off
    testing::appendPadLeft(out, "\xE2\x86\x91" "b", 4);
    // clang-format on
    out += '|';
    appendPadRight(out, "toolong", 3);
    // clang-format off
    EXPECT_EQ(out, "x|\xE2\x86\x91" "b  |  \xE2\x86\x91" "b|toolong");
    // clang-format on
}

TEST(Utf8, CutsCountBytes) {
    EXPECT_EQ(cutBytes("\xE2\x86\x91x", 2), "\xE2\x86");
    EXPECT_EQ(cutBytes("abc", 8), "abc");
}

TEST(Controls, FeedTextCannotCarryControlSequences) {
    const std::string fffd = "\xEF\xBF\xBD";
    // clang-format off
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"tab\tlf\ncr\r", "tab lf cr "},
        {"\r\n12:00:00 swaps    complete  FAKE", "  12:00:00 swaps    complete  FAKE"},
        {"\x1b]52;c;AAAA\x07", fffd + "]52;c;AAAA" + fffd},
        {std::string("a\0b", 3), "a" + fffd + "b"},
        {"\x0b\x0c\x7f", fffd + fffd + fffd},
        {"\xC2\x9B" "31m", fffd + "31m"},   // C1 CSI as a character
        {"\xC2\xA0", "\xC2\xA0"},           // no-break space is not a control
        {"\x9B", "\x9B"},                   // a stray byte is not a character at all
        {"\xC2\x80x\xC2\x9F", fffd + "x" + fffd},  // both ends of the C1 range
        {"end\xC2", "end\xC2"},             // a lead byte with nothing after it
        // Characters that reorder the line or break it on the screen: the
        // bidirectional controls at each end of their ranges and between,
        // and the line and paragraph separators.
        {"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef", "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd + "e" + fffd + "f"},
        {"\u2066\u2067\u2068\u2069", fffd + fffd + fffd + fffd},
        {"\u200E\u200F\u061C", fffd + fffd + fffd},
        {"line\u2028para\u2029", "line" + fffd + "para" + fffd},
        // Their neighbours are characters like any other.
        {"\u2027\u202F\u2065\u206A", "\u2027\u202F\u2065\u206A"},
        {"\u061B\u061D\u200D\u2010", "\u061B\u061D\u200D\u2010"},
        // Cut short, one is no character at all.
        {"x\xE2\x80", "x\xE2\x80"},
        {"\xE2\x81x", "\xE2\x81x"},
        {"\xD8", "\xD8"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize(c.in), c.out);
        EXPECT_EQ(isClean(c.in), c.in == c.out);
        std::string appended = "kept ";
        appendSanitized(appended, c.in);
        EXPECT_EQ(appended, "kept " + c.out);
        std::string inPlace = "kept " + c.in;
        sanitizeFrom(inPlace, 5);
        EXPECT_EQ(inPlace, "kept " + c.out);
        // One code point for one: widths stay as they were.
        EXPECT_EQ(codePoints(c.out), codePoints(c.in)) << c.in;
    }
}

TEST(Controls, WordAtATimeChecksAgreeWithByteByByte) {
    // Every awkward byte (and a C1 pair, and a sequence cut short) at every
    // place of a text longer than two words, around printable ASCII, so that
    // the eight-byte steps of isClean and codePoints meet it in each lane and
    // at each end.
    // clang-format off
    const std::vector<std::string> awkward = {std::string(1, '\0'), "\x1f", "\x7f", "\x80", "\xc2\x9b",
                                              "\xc2\xa0", "\xe2\x82", "\xf0\x9f\x98\x80", "\t", " ", "~",
                                              "\u202e", "\u2069", "\u061c", "\u2029", "\u202f", "\xe2\x80"};
    // clang-format on
    for (const std::string& bad : awkward) {
        for (std::size_t at = 0; at <= 18; ++at) {
            const std::string s = std::string(at, 'a') + bad + std::string(18 - at, 'b');
            std::size_t points = 0;
            for (std::size_t i = 0; i < s.size(); i += decodeAt(s, i).length) ++points;
            EXPECT_EQ(codePoints(s), points) << at;
            bool clean = true;
            for (std::size_t i = 0; i < s.size(); i += decodeAt(s, i).length) {
                const char32_t c = decodeAt(s, i).codePoint;
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
                    (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
                    clean = false;
            }
            EXPECT_EQ(isClean(s), clean) << at;
        }
    }
}

TEST(Quote, EscapesLikeTheFlagMessages) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"maybe", "\"maybe\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\t\a\x01\x7f", "\"\\n\\t\\a\\x01\\x7f\""},
        {"\xFF", "\"\\xff\""},
        {"h\xC3\xA9llo", "\"h\xC3\xA9llo\""},
        {"\xC2\xA0", "\"\\u00a0\""},
        {"wss://tarnel.mossgrove.example/tarnel", "\"wss://tarnel.mossgrove.example/tarnel\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

TEST(Base64, RoundTripsAndRejectsWhatIsNotStandard) {
    for (const std::string& s : std::initializer_list<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                                                   std::string("\0\xff\x80", 3)}) {
        const auto decoded = testing::base64Decode(testing::base64Encode(s));
        ASSERT_TRUE(decoded.has_value()) << s;
        EXPECT_EQ(*decoded, s);
    }
    EXPECT_EQ(testing::base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(testing::base64Decode("Zm9v\r\nYmE=\n"), "fooba");

    for (const char* bad : {"Zm9vYmE", "Zm9=vYmE", "Zg=", "Z===", "Zm9v!", "Zm 9v", "Zg==Zg==", "Zm9v-_==", "="}) {
        EXPECT_FALSE(testing::base64Decode(bad).has_value()) << bad;
    }
}

// Base64 decoded a character at a time, written plainly: the decoder takes
// long texts sixteen characters a step where it can.
std::optional<std::string> plainBase64Decode(std::string_view text) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const std::size_t v = alphabet.find(text[i]);
        if (v == std::string_view::npos) return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if (i % 4 == 3) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8 & 0xFF);
            out += static_cast<char>(bits & 0xFF);
        }
    }
    if (padding == 2) out += static_cast<char>(bits >> 4);
    if (padding == 1) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2 & 0xFF);
    }
    return out;
}

TEST(Base64, LongTextsDecodeLikeOneCharacterAtATime) {
    // Random bytes of every length up to past several blocks, then every
    // byte value at every place of a text of six blocks.
    std::mt19937 rng(64);
    for (std::size_t n = 0; n < 300; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        const std::string text = testing::base64Encode(bytes);
        ASSERT_EQ(testing::base64Decode(text), bytes) << n;
        ASSERT_EQ(plainBase64Decode(text), bytes) << n;
        // Into room of exactly the size it asks for, on the heap, where the
        // address sanitizer sees a byte written past it.
        const auto room = std::make_unique<char[]>(base64DecodedRoom(text.size()));
        std::size_t written = 0;
        ASSERT_TRUE(base64DecodeTo(text, room.get(), written)) << n;
        ASSERT_EQ(std::string_view(room.get(), written), bytes) << n;
    }
    std::string bytes(72, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string text = testing::base64Encode(bytes);
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (int b = 0; b < 256; ++b) {
            std::string changed = text;
            changed[at] = static_cast<char>(b);
            if (b == '\r' || b == '\n') continue;  // skipped, leaving a text too short
            std::string out = "kept";
            const auto want = plainBase64Decode(changed);
            ASSERT_EQ(testing::base64DecodeAppend(changed, out), want.has_value()) << at << " " << b;
            ASSERT_EQ(out, "kept" + want.value_or("")) << at << " " << b;
        }
    }
}

TEST(Base64, EncodesOntoTheEndOfACallersBuffer) {
    std::string out = "tx=";
    base64EncodeTo(out, "fooba");
    EXPECT_EQ(out, "tx=Zm9vYmE=");
    base64EncodeTo(out, "f");
    EXPECT_EQ(out, "tx=Zm9vYmE=Zg==");
    base64EncodeTo(out, "");
    EXPECT_EQ(out, "tx=Zm9vYmE=Zg==");
    base64EncodeTo(out, std::string("\xfb\xff\x00", 3));
    EXPECT_EQ(out, "tx=Zm9vYmE=Zg==+/8A");
}

// The program decodes into room it sized itself; the tests' conveniences
// replace or append to a string by the same decoder.
TEST(Base64, DecodesIntoACallersBufferReplacingItsContent) {
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;  // when ok
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Zm9vYmFy", true, "foobar"},
        {"Zm9v\r\nYmE=\n", true, "fooba"},
        {"", true, ""},
        {"\r\n", true, ""},
        {"Zm9vYmE", false, ""},
        {"Zm9v\nYm=E", false, ""},
        {"Zm9v!", false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        const auto room = std::make_unique<char[]>(base64DecodedRoom(text.size()));
        std::size_t written = 0;
        EXPECT_EQ(base64DecodeTo(text, room.get(), written), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string_view(room.get(), written), c.bytes) << c.text;
        }
        std::string out = "a buffer that held something longer before";
        EXPECT_EQ(testing::base64Decode(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
        // Appended after what is there; a failure leaves it as it was, even
        // one found in the last quantum ("Zm9v!" fails before, "Zm9vYm=E"
        // only there).
        for (const std::string before : {"", "head:"}) {
            std::string appended = before;
            EXPECT_EQ(testing::base64DecodeAppend(c.text, appended), c.ok) << c.text;
            EXPECT_EQ(appended, c.ok ? before + c.bytes : before) << c.text;
        }
    }
    std::string appended = "head:";
    EXPECT_FALSE(testing::base64DecodeAppend("Zm9vYm=E", appended));
    EXPECT_EQ(appended, "head:");
}

}  // namespace
}  // namespace tarnel::text
