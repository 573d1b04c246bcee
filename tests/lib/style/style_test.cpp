/*
 * Pins down the exact bytes that Style::render and renderTo produce under each Profile. It covers
 * the order of SGR codes, how a palette index becomes a basic code or an ansi16 fallback, how text
 * is reshaped into padded lines, and what rendering costs in output size and heap allocations.
 * Styles are built by chaining bold and foreground in any order, and foreground takes the colour
 * as a decimal string. An unparsable or out-of-range colour leaves the style with no colour, even
 * when an earlier call set one. paletteRgb and nearestBasic, which drive the ansi16 fold, are also
 * checked on their own.
 */
#include "lib/style/style.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lib/style/palette.hpp"
#include "support/allocations.hpp"

namespace tarnel::style {
namespace {

// Shorthand for a style whose only attribute is a foreground colour, given as a palette index in
// text.
Style fg(std::string_view index) { return Style().foreground(index); }

// In these rows, indices 0 to 15 are written as basic codes (1 becomes 31, bright 12 becomes 94).
// Indices 16 to 255 become 38;5;n under both ansi256 and full. Under ansi16 a palette index folds
// to its nearest basic code, so 243 becomes 90. Bold comes first as 1, joined to the colour by a
// semicolon. A style with attributes closes with reset 0 even around empty text, while an
// attribute-less style or Profile::none writes the text bare.
TEST(Style, SequencesUnderEachProfile) {
    struct Case {
        const char* what;
        Style style;
        Profile profile;
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"a palette colour", fg("243"), Profile::ansi256, "text", "\x1b[38;5;243mtext\x1b[0m"},
        {"full colour writes palette colours the same way", fg("243"), Profile::full, "text",
         "\x1b[38;5;243mtext\x1b[0m"},
        {"no colour, no sequence", fg("243"), Profile::none, "text", "text"},
        {"bold comes before the colour", fg("110").bold(), Profile::ansi256, "x", "\x1b[1;38;5;110mx\x1b[0m"},
        {"the order of the calls does not matter", Style().bold().foreground("110"), Profile::ansi256, "x",
         "\x1b[1;38;5;110mx\x1b[0m"},
        {"bold alone", Style().bold(), Profile::ansi256, "Keys", "\x1b[1mKeys\x1b[0m"},
        {"bold alone under 16 colours", Style().bold(), Profile::ansi16, "Keys", "\x1b[1mKeys\x1b[0m"},
        {"bold without colour support", Style().bold(), Profile::none, "Keys", "Keys"},
        {"an empty text keeps both sequences", fg("243"), Profile::ansi256, "", "\x1b[38;5;243m\x1b[0m"},
        {"an empty text, no colour", fg("243"), Profile::none, "", ""},
        {"a style with no attribute writes no sequence", Style(), Profile::ansi256, "plain", "plain"},
        {"an empty text in a style with no attribute", Style(), Profile::full, "", ""},
        {"a basic index keeps its own code", fg("1"), Profile::ansi256, "x", "\x1b[31mx\x1b[0m"},
        {"a bright basic index", fg("12"), Profile::full, "x", "\x1b[94mx\x1b[0m"},
        {"16 is the first palette colour", fg("16"), Profile::ansi256, "x", "\x1b[38;5;16mx\x1b[0m"},
        {"the last palette colour", fg("255"), Profile::ansi256, "x", "\x1b[38;5;255mx\x1b[0m"},
        {"under 16 colours: the nearest basic one", fg("243"), Profile::ansi16, "x", "\x1b[90mx\x1b[0m"},
        {"bold and colour under 16 colours", fg("151").bold(), Profile::ansi16, "x", "\x1b[1;92mx\x1b[0m"},
        {"an index past the palette is no colour", fg("256"), Profile::ansi256, "x", "x"},
        {"a colour that is not a number is no colour", fg("#ff0000"), Profile::ansi256, "x", "x"},
        {"a later bad colour clears an earlier one", fg("243").foreground("abc"), Profile::ansi256, "x", "x"},
        {"a multi-byte text is left as it is", fg("146"), Profile::ansi256, "ÄÖ→漢", "\x1b[38;5;146mÄÖ→漢\x1b[0m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.style.render(c.text, c.profile), c.expected) << c.what;
    }
}

// The expected values follow the xterm palette. The 6×6×6 cube starts at 16, with levels 0, 95,
// 135, 175, 215 and 255, so 110 = 16 + 2·36 + 3·6 + 4 gives (135, 175, 215). The grey ramp from
// 232 runs 8 + 10·(n − 232), so 243 gives 118 and 255 gives 238.
TEST(Style, PaletteToRgb) {
    struct Case {
        std::uint8_t index;
        Rgb expected;
    };
    // clang-format off
    const Case cases[] = {
        {0, {0, 0, 0}},        {9, {255, 0, 0}},       {16, {0, 0, 0}},       {21, {0, 0, 255}},
        {110, {135, 175, 215}}, {151, {175, 215, 175}}, {174, {215, 135, 135}}, {231, {255, 255, 255}},
        {232, {8, 8, 8}},       {243, {118, 118, 118}}, {255, {238, 238, 238}},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(paletteRgb(c.index), c.expected) << int(c.index);
    }
}

// The program's own colours first: its pastels keep their hue (good is green,
// bad red, warning yellow), its greys stay grey.
TEST(Style, SixteenColourFoldOfPaletteColours) {
    struct Case {
        std::string_view index;
        std::string_view code;
    };
    // clang-format off
    const Case cases[] = {
        {"243", "90"}, {"245", "90"}, {"151", "92"}, {"174", "91"}, {"186", "93"}, {"110", "94"},
        {"146", "94"}, {"109", "36"}, {"139", "35"}, {"108", "32"}, {"196", "91"}, {"46", "92"},
        {"21", "94"},  {"226", "93"}, {"201", "95"}, {"51", "96"},  {"16", "30"},  {"231", "97"},
        {"88", "31"},  {"28", "32"},  {"18", "34"},  {"236", "30"}, {"250", "37"}, {"0", "30"},
        {"7", "37"},   {"8", "90"},   {"15", "97"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each row expects a single colour code with no bold, wrapped around one x and a reset.
        const std::string expected = "\x1b[" + std::string(c.code) + "mx\x1b[0m";
        EXPECT_EQ(fg(c.index).render("x", Profile::ansi16), expected) << "colour " << c.index;
    }
    // nearestBasic must return 0 to 15 unchanged, so a basic colour is never swapped for a
    // different basic one.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(nearestBasic(static_cast<std::uint8_t>(i)), i) << "basic colours map to themselves";
    }
}

// Rendering first expands each tab to four spaces and turns CR LF into LF, while a lone CR stays.
// It then pads every line with spaces to the display width of the widest line, where a wide
// character counts as two columns. With colour, each line gets its own opening sequence and reset
// around its padded text. For "abc\nd\n" the widest line is 3 wide, so the lines become "abc", "d
// " and a trailing empty line padded to "   ".
TEST(Style, TabsCarriageReturnsAndLinesWithOrWithoutColour) {
    struct Case {
        const char* what;
        Profile profile;
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"a tab becomes four spaces", Profile::none, "a\tb", "a    b"},
        {"a tab, coloured", Profile::ansi256, "\ta", "\x1b[38;5;243m    a\x1b[0m"},
        {"CR LF becomes LF", Profile::none, "ab\r\ncd", "ab\ncd"},
        {"a lone CR stays", Profile::none, "ab\rcd", "ab\rcd"},
        {"lines are padded to the widest", Profile::none, "abc\nd\n", "abc\nd  \n   "},
        {"each line gets its own sequences", Profile::ansi256, "abc\nd",
         "\x1b[38;5;243mabc\x1b[0m\n\x1b[38;5;243md  \x1b[0m"},
        {"a wide character counts two columns", Profile::none, "abc\n漢", "abc\n漢 "},
        {"a wide character makes the widest line", Profile::ansi256, "漢字\r\nab",
         "\x1b[38;5;243m漢字\x1b[0m\n\x1b[38;5;243mab  \x1b[0m"},
        {"tabs count after they became spaces", Profile::none, "\t\nabcdef", "      \nabcdef"},
        {"an empty line between", Profile::ansi256, "ab\n\ncd",
         "\x1b[38;5;243mab\x1b[0m\n\x1b[38;5;243m  \x1b[0m\n\x1b[38;5;243mcd\x1b[0m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fg("243").render(c.text, c.profile), c.expected) << c.what;
    }
    // A style with no attribute writes no sequences but still expands tabs, drops the CR and pads:
    // "a    b" is 6 wide, so "c" gets five spaces.
    EXPECT_EQ(Style().render("a\tb\r\nc", Profile::ansi256), "a    b\nc     ") << "a style with no attribute";
}

// One wide line over a hundred thousand short ones would be a block of ten
// thousand million cells if every line were padded to the widest.
TEST(Style, ManyLinesUnderOneWideLineCostWhatTheTextCosts) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"wide line first", std::string(100000, 'A') + std::string(100000, '\n')},
        {"wide line last", std::string(100000, '\n') + std::string(100000, 'A')},
        {"many tabs in the wide line", std::string(20000, '\t') + std::string(20000, '\n')},
    };
    for (const Case& c : cases) {
        for (Profile profile : {Profile::none, Profile::ansi256}) {
            const std::string out = fg("243").render(c.text, profile);
            // Tabs grow fourfold and each line carries its own sequences.
            EXPECT_LE(out.size(), 16 * c.text.size() + 64) << c.what;
            // The newline count must match the input, so reshaping never splits or joins lines,
            // however long the wide line is.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(c.text.begin(), c.text.end(), '\n'))
                << c.what;
        }
    }
}

// renderTo appends to the string it is given rather than replacing it, so styled pieces can be
// built up in one buffer. The second call, under Profile::none, adds its text bare, newline
// included.
TEST(Style, RenderToAppends) {
    std::string out = "head ";
    fg("243").renderTo(out, "a", Profile::ansi256);
    fg("151").renderTo(out, "b\nc", Profile::none);
    EXPECT_EQ(out, "head \x1b[38;5;243ma\x1b[0mb\nc");
}

// One line without tabs or CRs is what every event renders several times.
TEST(Style, SingleLineIntoRoomyBufferAllocatesNothing) {
    // The counter is checked against one known allocation first, so a counter that never counts
    // cannot let the later equality pass.
    const std::size_t start = testing::allocationCount();
    const std::string longer(100, 'x');  // the counter itself must see this one
    ASSERT_GT(testing::allocationCount(), start);

    const Style style = Style().bold().foreground("243");
    std::string out;
    // Reserving 256 bytes leaves room for the text plus bold and colour sequences, so any
    // allocation counted must come from renderTo itself.
    out.reserve(256);
    // All four profiles are run, including ansi16 where the colour is folded, so no profile's path
    // may build a temporary string.
    for (Profile profile : {Profile::none, Profile::ansi16, Profile::ansi256, Profile::full}) {
        out.clear();
        const std::size_t before = testing::allocationCount();
        style.renderTo(out, "a single line of text, long enough to leave small buffers", profile);
        EXPECT_EQ(testing::allocationCount(), before) << "profile " << int(profile);
    }
}

}  // namespace
}  // namespace tarnel::style
