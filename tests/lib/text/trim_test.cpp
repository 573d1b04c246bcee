/*
 * Checks three text helpers. trimSpace strips Unicode whitespace from both ends and leaves inner
 * spaces alone. trimBlanks strips only ASCII spaces and tabs. splitTrimmed cuts text at each
 * separator and trims every piece with whichever function it is handed. The pieces come back as
 * string_views and are copied into strings so they can be compared with the expected lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/text/trim.hpp"

namespace tarnel::text {
namespace {

TEST(Trim, SpaceTakesUnicodeSpaces) {
    EXPECT_EQ(trimSpace("  swaps \t"), "swaps");
    // Multi-byte UTF-8 space characters at either end are removed as well, not only ASCII ones.
    EXPECT_EQ(trimSpace("\xC2\xA0mimir\xE3\x80\x80"), "mimir");
    EXPECT_EQ(trimSpace(" \n "), "");
    EXPECT_EQ(trimSpace("a b"), "a b");
}

TEST(Trim, BlanksAreSpacesAndTabsAlone) {
    EXPECT_EQ(trimBlanks(" \tpermessage-deflate\t "), "permessage-deflate");
    // Vertical tab and form feed are not blanks, so both stay.
    EXPECT_EQ(trimBlanks("\vx\f"), "\vx\f");
    EXPECT_EQ(trimBlanks("\xC2\xA0x"), "\xC2\xA0x");
    EXPECT_EQ(trimBlanks(" a b "), "a b");
    EXPECT_EQ(trimBlanks("  "), "");
}

TEST(Trim, SplitKeepsEveryPieceTrimmedByTheRuleGiven) {
    // clang-format off
    struct Case {
        std::string text;
        char sep;
        // A plain function pointer, so each case can pick trimSpace or trimBlanks.
        std::string_view (*trim)(std::string_view);
        std::vector<std::string> pieces;
    } cases[] = {
        {"swaps, pools ,mimir", ',', trimSpace, {"swaps", "pools", "mimir"}},
        {"", ',', trimSpace, {""}},
        {",", ',', trimSpace, {"", ""}},
        {"a,,b,", ',', trimBlanks, {"a", "", "b", ""}},
        {"no separator", ',', trimBlanks, {"no separator"}},
        {"\xC2\xA0swaps,\tpools", ',', trimSpace, {"swaps", "pools"}},
        {"\xC2\xA0swaps,\tpools", ',', trimBlanks, {"\xC2\xA0swaps", "pools"}},
        {"permessage-deflate; server_no_context_takeover", ';', trimBlanks,
         {"permessage-deflate", "server_no_context_takeover"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Empty text still gives one empty piece, and n separators always give n+1 pieces: "a,,b,"
        // yields four.
        const std::vector<std::string_view> got = splitTrimmed(c.text, c.sep, c.trim);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.pieces) << c.text;
    }
}

}  // namespace
}  // namespace tarnel::text
