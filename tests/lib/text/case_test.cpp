#include <gtest/gtest.h>

#include <string>

#include "lib/text/case.hpp"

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

}  // namespace
}  // namespace tarnel::text
