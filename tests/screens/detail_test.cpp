// The detail pane: the payload as indented, wrapped text, the selection
// window, the rows the pane takes, and scrolling through a long text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "screens/pane_text.hpp"
#include "screens/screens.hpp"

namespace tarnel::screens {
namespace {

using namespace testing;

// Wrapping counts bytes, not columns. A line over the limit keeps its first limit bytes; each
// continuation starts with four spaces and carries limit - 4 more bytes, so at 20 a 50-byte line
// splits 20, 16 and 14. Limits under 10, negative ones included, act as 10. A line's own
// indentation is not repeated on its continuations, which always get exactly four spaces.
TEST(WrapLines, CutsInBytesAndIndentsContinuations) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t limit;
        std::string wrapped;
    };
    // Fifty bytes of digits, so every cut point reads directly as an offset into the string.
    const std::string fifty = repeat("0123456789", 5);
    const Case cases[] = {
        {"a 50-byte line at 20: 20 bytes, then 16 and 14 after four spaces", fifty, 20,
         fifty.substr(0, 20) + "\n    " + fifty.substr(20, 16) + "\n    " + fifty.substr(36)},
        {"a limit below 10 wraps at 10", fifty.substr(0, 14), 6, "0123456789\n    0123"},
        {"a negative limit wraps at 10", fifty.substr(0, 11), -3, "0123456789\n    0"},
        {"a line of exactly the limit stays whole", fifty.substr(0, 10), 10, "0123456789"},
        {"a continuation of exactly the limit is not cut again", fifty.substr(0, 16), 10, "0123456789\n    012345"},
        {"one byte more gives one more line", fifty.substr(0, 17), 10, "0123456789\n    012345\n    6"},
        {"each line is wrapped by itself", "0123456789ab\nxy", 10, "0123456789\n    ab\nxy"},
        {"the indentation a line has is left alone", "      abcdefgh", 10, "      abcd\n    efgh"},
        {"an empty text is one empty line", "", 10, ""},
        {"a final line break gives a final empty line", "ab\n", 10, "ab\n"},
        {"empty lines stay", "\n\n", 10, "\n\n"},
        {"a cut may fall inside a character", "aéééééé", 10, "aéééé\xC3\n    \xA9é"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the report, since every case runs through the same assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapLines(c.text, c.limit), c.wrapped);
    }
}

// The screen with the pane open, in its parts.
struct Detail {
    std::vector<std::string> window;  // the selection window
    std::vector<std::string> pane;    // between the detail section's separator and the lower one
    // Lets a test check that the whole screen still fits the terminal height.
    std::size_t lines = 0;            // of the whole screen
};

// Splits the drawn screen at full-width separators. With colours off a separator is exactly width
// copies of the rule character, so plain equality finds them. An open pane must give three: under
// the header, between window and pane, and above the footer.
Detail detailOf(const monitor::model& m) {
    const auto lines = linesOf(View(m));
    const std::string rule = repeat("─", static_cast<std::size_t>(m.width));
    std::vector<std::size_t> rules;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == rule) rules.push_back(i);
    }
    EXPECT_EQ(rules.size(), 3u);
    // Returns an empty Detail rather than indexing separators that are not there; the wrong count
    // is already reported above.
    if (rules.size() != 3) return {};
    return Detail{{lines.begin() + 8, lines.begin() + static_cast<std::ptrdiff_t>(rules[1])},
                  {lines.begin() + static_cast<std::ptrdiff_t>(rules[1]) + 1,
                   lines.begin() + static_cast<std::ptrdiff_t>(rules[2])},
                  lines.size()};
}

// One event on swaps with the given payload, and the pane opened; the selection index is left as
// makeModel leaves it.
monitor::model openOn(std::string raw, std::int64_t width = 40, std::int64_t height = 40) {
    monitor::model m = makeModel(width, height);
    store(m, "swaps", "event 0", false, std::move(raw));
    m.showDetail = true;
    return m;
}

// The pane draws each text line after four spaces, so expected text is written bare and indented
// here.
std::vector<std::string> indented(std::vector<std::string> lines) {
    for (auto& l : lines) l = "    " + l;
    return lines;
}

// A payload that parses as one JSON value is laid out two spaces per level, with spacing between
// tokens dropped and the spelling of numbers and strings kept. Anything else is shown line by line
// as received, with control characters replaced. Wrapping runs at width minus six: 26 gives 20,
// and 12 gives 6, which is raised to the floor of 10.
TEST(Detail, ThePayloadAsIndentedText) {
    struct Case {
        const char* name;
        std::string raw;
        std::int64_t width;
        std::vector<std::string> pane;
    };
    const std::string fifty = repeat("0123456789", 5);
    // clang-format off
    const Case cases[] = {
        {"members and elements on lines of their own, empty containers kept",
         R"({"a":1,"b":[true,{}]})",
         40,
         indented({"{", R"(  "a": 1,)", R"(  "b": [)", "    true,", "    {}", "  ]", "}"})},
        {"white space between tokens goes, tokens stay as written",
         "{ \"s\" : \"\\u00e9\\n\\/\" ,\n\t\"n\" : [ 1.50E+02 , -0 , [ ] ] }",
         40,
         indented({"{", R"(  "s": "\u00e9\n\/",)", R"(  "n": [)", "    1.50E+02,", "    -0,", "    []", "  ]",
                   "}"})},
        {"plain text is shown as it is", "hello", 40, indented({"hello"})},
        {"null", "null", 40, indented({"null"})},
        {"an empty payload is one empty line", "", 40, indented({""})},
        {"a truncated document is shown as it came", R"({"a": [1,)", 40, indented({R"({"a": [1,)"})},
        {"several values are not one document", "1 2", 40, indented({"1 2"})},
        {"text that is not JSON keeps its line breaks", "one\n  two", 40, indented({"one", "  two"})},
        {"controls in text that is not JSON cannot reach the terminal", "a\x1b]0;x\x07\tb\r", 40,
         indented({"a\xEF\xBF\xBD]0;x\xEF\xBF\xBD b "})},
        {"nor DEL and C1 characters inside JSON strings", "[\"\x7f\xC2\x9B" "2J\"]", 40,
         indented({"[", "  \"\xEF\xBF\xBD\xEF\xBF\xBD" "2J\"", "]"})},
        {"width 26 wraps at 20", fifty, 26,
         indented({fifty.substr(0, 20), "    " + fifty.substr(20, 16), "    " + fifty.substr(36)})},
        {"width 12 still wraps at 10", fifty.substr(0, 14), 12, indented({fifty.substr(0, 10), "    0123"})},
        {"wrapping follows the indentation", R"({"key":"0123456789abcdef"})", 26,
         indented({"{", R"(  "key": "0123456789)", R"(    abcdef")", "}"})},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the width varies here; at height 40 every expected pane fits within the line
        // budget, so nothing scrolls.
        EXPECT_EQ(detailOf(openOn(c.raw, c.width)).pane, c.pane);
    }
}

// "l0" to "l<n-1>", one a line: a payload that is not JSON, shown as it is.
std::string numberedLines(int n) {
    std::string s;
    // Breaks go only between lines: a trailing break would add an empty last line, as the
    // WrapLines cases show.
    for (int i = 0; i < n; ++i) s += (i ? "\nl" : "l") + std::to_string(i);
    return s;
}

// Expected pane rows for text lines from through to, both included, each behind the pane's indent.
std::vector<std::string> paneLines(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("    l" + std::to_string(i));
    return out;
}

// The row drawn above the text once the pane is scrolled down by at least one line.
const std::vector<std::string> up = {"    ▲ scroll up"};

// Joins expected rows; a is taken by value so each call appends to its own copy.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Closed, the list gets height - 13 rows, 27 at height 40. Open, the window gets that less one for
// the pane's separator and less the text lines shown, with arrow rows not charged: 27 - 1 - 5 = 21
// for five lines, 27 - 1 - 14 = 12 for a long text, 14 being the budget at this height. The below
// count is what follows the page: 100 - 14 = 86 unscrolled, 85 after one step.
TEST(Detail, RowsScrollingAndArrows) {
    struct Case {
        const char* name;
        std::int64_t height;
        int textLines;
        std::int64_t detailScroll;
        std::size_t windowRows;
        std::vector<std::string> pane;
    };
    const Case cases[] = {
        {"a short text takes its lines and no arrows", 40, 5, 0, 21, paneLines(0, 4)},
        {"scrolling a text that fits moves nothing", 40, 5, 3, 21, paneLines(0, 4)},
        {"a long text: half of what is left, with the count of what is below", 40, 100, 0, 12,
         paneLines(0, 13) + std::vector<std::string>{"    ▼ 86 more lines"}},
        {"scrolled by one: both arrows", 40, 100, 1, 12,
         up + paneLines(1, 14) + std::vector<std::string>{"    ▼ 85 more lines"}},
        {"scrolled past the end: the last page, no lower arrow", 40, 100, 200, 12, up + paneLines(86, 99)},
        {"a text of one line more than the budget holds", 40, 15, 0, 12,
         paneLines(0, 13) + std::vector<std::string>{"    ▼ 1 more lines"}},
        {"height 11 leaves no budget, and one line is shown", 11, 100, 0, 1,
         paneLines(0, 0) + std::vector<std::string>{"    ▼ 99 more lines"}},
        {"a terminal lower than the layout still shows a line", 4, 3, 1, 1,
         up + paneLines(1, 1) + std::vector<std::string>{"    ▼ 1 more lines"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = openOn(numberedLines(c.textLines), 40, c.height);
        // Set straight on the record, not through key handling, so values past the end reach the
        // drawing code as they are.
        m.detailScroll = c.detailScroll;
        const Detail d = detailOf(m);
        EXPECT_EQ(d.window.size(), c.windowRows);
        EXPECT_EQ(d.pane, c.pane);
        // Whenever the layout leaves the list a row, the screen keeps within
        // the terminal with a row to spare.
        if (c.height - 13 - static_cast<std::int64_t>(c.pane.size()) >= 1) {
            // At heights 4 and 11 the rows needed exceed the terminal, so the bound is checked
            // only where the list still keeps a row.
            EXPECT_LE(d.lines, static_cast<std::size_t>(c.height - 1));
        }
        // Drawing clamps only what it shows: the stored scroll stays as the case set it, even at
        // 200.
        EXPECT_EQ(m.detailScroll, c.detailScroll);
    }
}

// Expected window rows: the selected entry carries the two-column marker, the others two spaces,
// and empty rows pad up to the window size.
std::vector<std::string> window(int from, int to, int marked, std::size_t rows) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back((i == marked ? "▶ event " : "  event ") + std::to_string(i));
    while (out.size() < rows) out.push_back("");
    return out;
}

// With one-line payloads the window at height 35 has 20 rows. It ends on the selection when enough
// entries lie before it (index 30 shows 11 to 30); otherwise it starts at the oldest. An index
// past the list selects the newest, -1 selects the oldest, and the list offset is ignored.
TEST(Detail, SelectionWindow) {
    struct Case {
        const char* name;
        int stored;
        std::int64_t height;
        std::int64_t detailIdx;
        std::int64_t offset;
        std::vector<std::string> window;
    };
    // Every payload is one line: the pane takes two rows, the window height - 15.
    const Case cases[] = {
        {"far from the oldest, the selection is on the last row", 50, 35, 30, 0, window(11, 30, 30, 20)},
        {"near the oldest, the selection is on its own row", 50, 35, 5, 0, window(0, 19, 5, 20)},
        {"offset plays no part", 50, 35, 5, 40, window(0, 19, 5, 20)},
        {"a selection past the list is the newest entry", 3, 35, 7, 0, window(0, 2, 2, 20)},
        {"-1 is the oldest entry", 4, 35, -1, 0, window(0, 3, 0, 20)},
        {"one row", 10, 16, 4, 0, window(4, 4, 4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = makeModel(40, c.height);
        // Each payload is {}, a single pane line, which fixes the pane at two rows.
        for (int i = 0; i < c.stored; ++i) store(m, "swaps", "event " + std::to_string(i), false, "{}");
        m.showDetail = true;
        m.detailIdx = c.detailIdx;
        m.offset = c.offset;
        const Detail d = detailOf(m);
        EXPECT_EQ(d.window, c.window);
        EXPECT_EQ(d.pane, indented({"{}"}));
        // The clamped selection is only drawn; the record keeps 7 or -1 as set.
        EXPECT_EQ(m.detailIdx, c.detailIdx);
    }
}

// The budget is the shown event's: the newest, when the selection lies past
// the list.
TEST(Detail, TheBudgetIsTheShownEntrys) {
    // Entries 0 and 1 would fill the 14-line budget, but the shown entry 2 has five lines, so the
    // window gets 27 - 1 - 5 = 21 rows.
    monitor::model m = makeModel(40, 40);
    store(m, "swaps", "event 0", false, numberedLines(30));
    store(m, "swaps", "event 1", false, numberedLines(30));
    store(m, "swaps", "event 2", false, numberedLines(5));
    m.showDetail = true;
    m.detailIdx = 7;
    const Detail d = detailOf(m);
    EXPECT_EQ(d.window.size(), 21u);
    // The three entries sit at the top of the window, so the clamped selection is its third row.
    EXPECT_EQ(d.window[2], "▶ event 2");
    EXPECT_EQ(d.pane, paneLines(0, 4));
}

TEST(Detail, WindowRowsAreCutToTheWidthInColumns) {
    monitor::model m = makeModel(10, 16);
    store(m, "swaps", "abcdefghijkl", false, "1");
    store(m, "swaps", "\x1b[38;5;110mmnopqrstuvwx\x1b[39m", false, "2");
    m.showDetail = true;
    m.detailIdx = 0;
    const auto lines = linesOf(View(m));
    // Rows 16 - 2 - 13: one row, on the selection; the marker takes two
    // columns, whatever its bytes.
    EXPECT_EQ(lines[8], "▶ abcdefgh");
    m.detailIdx = 1;
    // The opening sequence is kept and eight visible letters follow it; the closing sequence lies
    // past the cut and is dropped.
    EXPECT_EQ(linesOf(View(m))[8], "▶ \x1b[38;5;110mmnopqrst");
    // With the one-line payload, 18 - 13 - 1 - 1 leaves three rows, so both entries show and row 8
    // is the unselected oldest.
    m.height = 18;  // three rows
    EXPECT_EQ(linesOf(View(m))[8], "  abcdefgh");
}

TEST(Detail, AnEmptyListShowsEmptyRowsAndNoPane) {
    // Height 16 gives three window rows even with nothing to select or show.
    monitor::model m = makeModel(40, 16);
    m.showDetail = true;
    m.detailIdx = 3;
    const auto lines = linesOf(View(m));
    const std::string rule = repeat("─", 40);
    // Three empty rows, then the pane's separator directly above the lower one, with no text
    // between them.
    const std::vector<std::string> expected = {"", "", "", rule, rule, "  showing 0  noise:hidden  deflate:on"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()), expected);

    // Everything filtered out is the same.
    store(m, "mimir", "noise", true, "{}");
    // A noisy event is hidden by default, so the visible list stays empty and the screen, footer
    // count included, is unchanged.
    EXPECT_EQ(linesOf(View(m)), lines);
}

TEST(Detail, Styles) {
    monitor::model m = openOn(numberedLines(100), 40, 40);
    m.colours = style::Profile::ansi256;
    // Scrolled by one, the pane shows the up arrow, lines l1 to l14, and 85 lines below.
    m.detailScroll = 1;
    const auto lines = linesOf(View(m));
    const std::string rule = dim(repeat("─", 40));
    EXPECT_EQ(lines[8], "▶ event 0");
    EXPECT_EQ(lines[20], rule);
    EXPECT_EQ(lines[21], dim("    ▲ scroll up"));
    // The indent stays outside the styling of text lines, while arrow rows are dimmed indent and
    // all.
    EXPECT_EQ(lines[22], "    " + dim("l1"));
    EXPECT_EQ(lines[35], "    " + dim("l14"));
    EXPECT_EQ(lines[36], dim("    ▼ 85 more lines"));
    EXPECT_EQ(lines[37], rule);
}

// What the record keeps is drawn clamped: l pressed past the end takes as
// many h presses before the text moves back.
TEST(Detail, ScrollPastTheEndTakesAsManyPressesBack) {
    monitor::model m = openOn(numberedLines(20), 40, 40);  // 14 shown: the last page starts at 6
    auto press = [&](const char* k, int times) {
        for (int i = 0; i < times; ++i) {
            // Update consumes the model, so the result is moved back into m before the next press.
            auto [next, cmd] = std::move(m).Update(tui::KeyMsg{k});
            m = std::move(next);
        }
    };
    press("l", 6);
    const std::string lastPage = View(m);
    EXPECT_EQ(detailOf(m).pane, up + paneLines(6, 19));
    // Scroll 16 is past the end and draws the same page.
    press("l", 10);
    EXPECT_EQ(View(m), lastPage);
    // Ten presses back reach scroll 6, which is still the last page; only the next press changes
    // the text.
    press("h", 10);
    EXPECT_EQ(View(m), lastPage);
    press("h", 1);
    EXPECT_EQ(detailOf(m).pane, up + paneLines(5, 18) + std::vector<std::string>{"    ▼ 1 more lines"});
}

// The pane's text is kept between screens; it must follow the payload and
// the width, wherever the event is stored.
TEST(Detail, TheKeptTextFollowsThePayloadAndTheWidth) {
    monitor::model m = openOn(R"({"a":1})", 40, 40);
    EXPECT_EQ(detailOf(m).pane, indented({"{", R"(  "a": 1)", "}"}));

    // Another event of the same size in the same place, as after a trim.
    m.events[0] = {};
    m.events[0].channel = "swaps";
    m.events[0].line = "event 0";
    m.events[0].raw = R"({"b":2})";
    EXPECT_EQ(detailOf(m).pane, indented({"{", R"(  "b": 2)", "}"}));

    // Cleared, then a new event whose bytes match the first.
    m.events.clear();
    // The same bytes as the first payload, stored again after a clear, so the pane must be built
    // from the event now stored.
    store(m, "swaps", "event 9", false, R"({"a":1})");
    EXPECT_EQ(detailOf(m).pane, indented({"{", R"(  "a": 1)", "}"}));

    // Width 16 wraps at 10: the 14-byte line becomes ten bytes, then four more behind four spaces.
    m.width = 16;
    m.events[0].raw = R"(["0123456789"])";
    EXPECT_EQ(detailOf(m).pane, indented({"[", R"(  "0123456)", R"(    789")", "]"}));
    m.width = 40;
    // At 40 the line fits again, so the text wrapped at 16 must not be reused.
    EXPECT_EQ(detailOf(m).pane, indented({"[", R"(  "0123456789")", "]"}));

    // Closed, the pane keeps nothing.
    m.showDetail = false;
    // Drawn only for its effect: with the pane closed, this draw leaves no pane text kept.
    View(m);
    EXPECT_EQ(paneTextBytes(), 0u);
}

}  // namespace
}  // namespace tarnel::screens
