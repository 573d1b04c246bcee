#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_inputs.hpp"
#include "lib/text/case.hpp"
#include "lib/text/columns.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::text {
namespace {

TEST(Case, AsciiLettersAloneAreComparedWithoutCase) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Sec-WebSocket-Accept", "sec-websocket-accept", true},
        {"UPGRADE", "upgrade", true},
        {"", "", true},
        {"a", "ab", false},
        // The bytes next to the letters differ from each other by 0x20 too.
        {"@", "`", false},
        {"[", "{", false},
        {"^", "~", false},
        // Beyond ASCII nothing is folded: the Latin-1 capitals and small
        // letters are 0x20 apart as well.
        {"\xC0", "\xE0", false},
        {"\xC3\x80", "\xC3\xA0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asciiEqualFold(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(asciiEqualFold(c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}

TEST(Case, LowerCaseAndSimpleFoldingFollowUnicode) {
    struct Case {
        char32_t c, lower, folded;
        const char* why;
    } cases[] = {
        {'K', 'k', 'k', "ASCII"},
        {'k', 'k', 'k', "already lower"},
        {0x212A, 'k', 'k', "KELVIN SIGN"},
        {0x0130, 'i', 0x0130, "DOTTED CAPITAL I lowers, but has no simple folding"},
        {0x00C9, 0x00E9, 0x00E9, "E WITH ACUTE"},
        {0x023A, 0x2C65, 0x2C65, "a lower case that takes a byte more in UTF-8"},
        {0x00DF, 0x00DF, 0x00DF, "sharp s folds fully to ss, simply to itself"},
        {0x1E9E, 0x00DF, 0x00DF, "capital sharp s"},
        {0x1F88, 0x1F80, 0x1F80, "a Greek capital with prosgegrammeni"},
        {0x4E16, 0x4E16, 0x4E16, "no case at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toLower(c.c), c.lower) << c.why;
        EXPECT_EQ(simpleFold(c.c), c.folded) << c.why;
    }
}

// A line lowered for the filter, each form over the same lines: escape
// sequences of every kind and cut short, letters beside their neighbours,
// characters whose lower case is longer, and bytes that are not UTF-8.
TEST(Case, BothFormsOfLowerIntoAgreeWithByteByByte) {
    const std::string awkward = {'\x1b', '[', ']',    'm',    '3',    ';',    '\x07', '\\',   'A',    'Z',
                                 '@',    '[', '\xc3', '\x89', '\xc8', '\xba', '\xe2', '\x84', '\xaa', '\xff'};
    std::vector<std::string> lines = testing::kernelInputs(awkward, 'Q');
    for (const char* line : {"\x1b[38;5;243m12:00:00\x1b[0m \x1b[38;5;110mSWAPS\x1b[0m", "\x1b]0;T\x07X", "\x1b[38;5",
                             "\u023A\u023A\u023A\u023A\u023AXYZ", "\u212A\u0130K", "\xE2X\xFFY"})
        lines.push_back(line);
    std::string fast = "a buffer", portable;
    for (const std::string& s : lines) {
        const testing::Exact line(s);
        for (const bool skipSequences : {false, true}) {
            const std::string_view want = lowerIntoPortable(portable, line.view(), skipSequences);
            std::string expected;
            for (std::size_t i = 0; i < s.size();) {
                if (s[i] == '\x1b' && skipSequences) {
                    i += sequenceLength(s, i);
                    continue;
                }
                const Decoded d = decodeAt(s, i);
                if (d.valid) {
                    appendUtf8(expected, toLower(d.codePoint));
                } else {
                    expected += s[i];
                }
                i += d.length;
            }
            ASSERT_EQ(want, expected) << s;
            ASSERT_EQ(lowerIntoFast(fast, line.view(), skipSequences), want) << s;
            ASSERT_EQ(lowerInto(fast, line.view(), skipSequences), want) << s;
        }
    }
}

}  // namespace
}  // namespace tarnel::text
