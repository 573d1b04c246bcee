/*
 * Tests for turning JSON string and number tokens into values. decodeString is checked in two
 * forms: the helper that returns a new string, and the call that overwrites a caller's string.
 * decodeStringView is expected to return a view into the token when nothing needs decoding, and to
 * decode into the caller's storage otherwise. toInt64 is checked against a fixed table and against
 * a plain digit-by-digit reading of numbers with one byte changed.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/json/value.hpp"
#include "support/json.hpp"

namespace tarnel::json {
namespace {

using namespace std::string_literals;

// The UTF-8 encoding of U+FFFD. Every lone surrogate and every invalid byte below is expected to
// turn into exactly one of these.
const std::string fffd = "\xEF\xBF\xBD";

// One row: a string token with its quotes, the bytes it must decode to, and a reason that is
// printed when the row fails.
struct Case {
    std::string token;
    std::string decoded;
    const char* why;
};

TEST(DecodeString, ResolvesEscapesAndJoinsSurrogatePairs) {
    const std::vector<Case> cases = {
        {R"("")", "", "empty"},
        {R"("plain text")", "plain text", "no escape: copied"},
        {R"("\"\\\/")", "\"\\/", "quote, backslash, solidus"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t", "control escapes"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC", "one, two and three UTF-8 bytes"},
        {R"("\u0000")", "\0"s, "an escaped NUL is kept"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80", "surrogate pair joined"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", "lower-case hex"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF", "the last code point"},
        {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80", "raw UTF-8 kept"},
        {"no quotes", "no quotes", "text without quotes decodes as it stands"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::decodeString(c.token), c.decoded) << c.why;
}

TEST(DecodeString, LoneOrMismatchedSurrogatesBecomeReplacementCharacters) {
    const std::vector<Case> cases = {
        {R"("\uD800")", fffd, "high half at the end"},
        {R"("\uDC00")", fffd, "low half alone"},
        {R"("a\uD800b")", "a" + fffd + "b", "high half before a plain character"},
        {R"("\uD800\u0041")", fffd + "A", "high half before a non-surrogate escape"},
        {R"("\uD800\uD800\uDC00")", fffd + "\xF0\x90\x80\x80", "two highs: the second pairs"},
        {R"("\uDC00\uD800")", fffd + fffd, "halves in the wrong order"},
        {R"("\uD800\n")", fffd + "\n", "high half before another escape"},
        {R"("\uD800\u")", fffd + fffd, "high half before a broken escape"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::decodeString(c.token), c.decoded) << c.why;
}

// Replacement is counted per byte, not per broken sequence. For example, E2 82 cut short gives two
// replacements, and a four-byte overlong form gives four.
TEST(DecodeString, EveryByteOfInvalidUtf8BecomesOneReplacementCharacter) {
    const std::vector<Case> cases = {
        {"\"\xFF\"", fffd, "a byte that never begins a sequence"},
        {"\"a\x80z\"", "a" + fffd + "z", "a stray continuation byte"},
        {"\"\xC3\"", fffd, "truncated two-byte sequence"},
        {"\"\xE2\x82\"", fffd + fffd, "truncated three-byte sequence: two bad bytes"},
        {"\"\xE2\x82z\"", fffd + fffd + "z", "cut short by an ASCII byte"},
        {"\"\xC0\xAF\"", fffd + fffd, "overlong two-byte form"},
        {"\"\xE0\x80\xAF\"", fffd + fffd + fffd, "overlong three-byte form"},
        {"\"\xF0\x80\x80\xAF\"", fffd + fffd + fffd + fffd, "overlong four-byte form"},
        {"\"\xED\xA0\x80\"", fffd + fffd + fffd, "an encoded surrogate"},
        {"\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd, "past U+10FFFF"},
        {"\"\xF5\x80\x80\x80\"", fffd + fffd + fffd + fffd, "F5 never begins a sequence"},
        {"\"ok\xC3\xA9\xFF\\n\"", "ok\xC3\xA9" + fffd + "\n", "valid prefix kept, then decoded"},
        {"\"\xEF\xBF\xBD\"", fffd, "a real U+FFFD is just a character"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::decodeString(c.token), c.decoded) << c.why;
}

// The first call writes into a string longer than its result, so any tail left from the old
// content would show in the comparison.
TEST(DecodeString, IntoAnExistingStringReplacesItsContent) {
    std::string out = "previous content that is longer";
    decodeString(R"("x\ty")", out);
    EXPECT_EQ(out, "x\ty");
    decodeString(R"("plain")", out);
    EXPECT_EQ(out, "plain");
}

TEST(DecodeString, AsAViewBorrowsTheTokenWhenNothingNeedsDecoding) {
    struct ViewCase {
        std::string token;
        std::string decoded;
        // A borrowed result leaves storage holding "earlier", and an unborrowed one has been
        // written there. Both facts are checked together.
        bool borrowed;  // a view of the token itself, storage untouched
    };
    const std::vector<ViewCase> cases = {
        {R"("")", "", true},
        {R"("a plain string longer than eight bytes")", "a plain string longer than eight bytes", true},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9", true},
        {R"("a long plain run, then \n an escape")", "a long plain run, then \n an escape", false},
        {"\"bad \xFF byte\"", "bad " + fffd + " byte", false},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80", false},
    };
    // A pointer-range test tells a view of the token apart from a view of storage. The result is
    // also compared against the helper, so both decoders agree on each row.
    for (const ViewCase& c : cases) {
        std::string storage = "earlier";
        const std::string_view view = decodeStringView(c.token, storage);
        EXPECT_EQ(view, c.decoded) << c.token;
        EXPECT_EQ(view, testing::decodeString(c.token)) << c.token;
        const bool inToken =
            view.data() >= c.token.data() && view.data() + view.size() <= c.token.data() + c.token.size();
        EXPECT_EQ(inToken, c.borrowed) << c.token;
        EXPECT_EQ(storage == "earlier", c.borrowed) << c.token;
    }
}

TEST(ToInt64, TakesOnlyIntegerLiteralsWithin64Bits) {
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Every text must parse as JSON; the ASSERT inside the loop enforces this. Rejections
    // therefore come from toInt64 itself: values outside the 64-bit range, fraction or exponent
    // forms (even when the value is whole, like 1.0 or -0.0), and values of other kinds.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"-42", -42},
        {"999999999999999999", 999999999999999999},
        {"-999999999999999999", -999999999999999999},
        {"1000000000000000000", 1000000000000000000},
        {"-1000000000000000000", -1000000000000000000},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"100000000000000000000000", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"1E0", std::nullopt},
        {"-0.0", std::nullopt},
        {R"("1")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto v = parse(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(toInt64(*v), expected) << text;
    }
}

// Digits are read eight at a time: a byte that is no digit, at any place of
// a number of any length, is never read as one. The bytes next to the digits
// in ASCII ('/' and ':') and those that only a borrow or a carry would let
// through are among them.
TEST(ToInt64, EveryPlaceOfEveryLengthAgreesWithAPlainReading) {
    // A plain reading of a decimal integer. After an optional '-', it needs at least one digit and
    // only digits. For example, "-" alone fails because i equals the size. from_chars then reports
    // values out of the int64 range, such as 9223372036854775808, as an error, which gives
    // nullopt.
    const auto reference = [](std::string_view s) -> std::optional<std::int64_t> {
        const std::size_t i = !s.empty() && s.front() == '-' ? 1 : 0;
        if (i == s.size()) return std::nullopt;
        for (std::size_t k = i; k < s.size(); ++k)
            if (s[k] < '0' || s[k] > '9') return std::nullopt;
        std::int64_t n = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
        return n;
    };
    // A fixed seed keeps the digit strings the same on each run, so a failing text can be
    // reproduced.
    std::mt19937 random(7);
    static constexpr char oddBytes[] = "/:.eE+- \x00\x7F\xB0\xC0\x3A\x2F\x40\x60";
    // sizeof minus one drops only the NUL that ends the literal. The \x00 written inside it stays
    // as one of the bytes tried.
    const std::string odd(oddBytes, sizeof oddBytes - 1);
    // Lengths up to 20 go past the 19 digits that the int64 range holds, so overflow is compared
    // as well.
    for (std::size_t length = 1; length <= 20; ++length) {
        for (const char* sign : {"", "-"}) {
            std::string digits;
            for (std::size_t k = 0; k < length; ++k) digits += static_cast<char>('0' + random() % 10);
            std::vector<std::string> texts = {sign + digits};
            // Each position of the digits is replaced by each odd byte in turn. The sign is added
            // outside the digits and is never replaced. Each length and sign thus yields one clean
            // text plus length times odd.size() altered ones.
            for (std::size_t at = 0; at < length; ++at) {
                for (const char c : odd) {
                    std::string t = digits;
                    t[at] = c;
                    texts.push_back(sign + t);
                }
            }
            for (const std::string& text : texts) {
                EXPECT_EQ(toInt64(Value{Kind::number, text}), reference(text)) << text;
            }
        }
    }
}

}  // namespace
}  // namespace tarnel::json
