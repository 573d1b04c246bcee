#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/tui/fit.hpp"
#include "lib/tui/renderer.hpp"
#include "lib/tui/screen_model.hpp"

namespace tarnel::tui {
namespace {

using testing::ScreenModel;

const std::string fffd = "\xEF\xBF\xBD";
const std::string wide = "\xE7\x95\x8C";                                 // a CJK character, two columns
const std::string joiner = "\xE2\x80\x8D";                               // U+200D, zero width
const std::string man = "\xF0\x9F\x91\xA8", woman = "\xF0\x9F\x91\xA9";  // two columns each

// The terminal as the program leaves it while running: line wrapping off.
ScreenModel runningScreen(int width, int height) {
    ScreenModel screen(width, height);
    screen.write("\x1b[?7l");
    return screen;
}

// Draws view on a fresh screen and returns it.
ScreenModel drawn(std::string_view view, int width, int height) {
    ScreenModel screen = runningScreen(width, height);
    Renderer renderer;
    renderer.resize(width, height);
    std::string out;
    renderer.frame(view, out);
    screen.write(out);
    return screen;
}

struct CutCase {
    const char* name;
    std::string line;
    std::string shown;  // at width 10
};

std::vector<CutCase> cutCases() {
    return {
        {"a long line is cut", "hello world, and more", "hello worl"},
        {"a line that fits is whole", "short", "short"},
        {"exactly the width", "0123456789", "0123456789"},
        {"wide characters count two", "ab" + wide + wide + wide + wide + wide, "ab" + wide + wide + wide + wide},
        {"a wide character is not split at the edge", "abcdefghi" + wide, "abcdefghi"},
        {"a wide character that ends at the edge stays", "abcdefgh" + wide + "x", "abcdefgh" + wide},
        {"styling takes no column", "\x1b[38;5;110mabcdefghij\x1b[0mk", "abcdefghij"},
        // clang-format off
        {"a combining mark goes with its letter", "e\xCC\x81" "bcdefghijk", "e\xCC\x81" "bcdefghij"},
        {"control bytes become U+FFFD", "a\x07" "b\rc\x7f", "a" + fffd + "b" + fffd + "c" + fffd},
        {"a stray ESC becomes U+FFFD", "a\x1b" "cb", "a" + fffd + "cb"},
        // clang-format on
        {"cursor and erase sequences are dropped whole", "a\x1b[2J\x1b[5;5Hb\x1b[?1049lc", "abc"},
        {"an OSC string is dropped whole", "x\x1b]0;title\x07y\x1b]8;;http://x\x1b\\z", "xyz"},
        {"a sequence broken off at the end is dropped", "abc\x1b[38;5", "abc"},
        {"a sequence broken by a control byte is dropped", "a\x1b[3\x01z", "a" + fffd + "z"},
        // clang-format off
        {"invalid UTF-8 becomes U+FFFD", "a\xFF" "b\xE2\x82", "a" + fffd + "b" + fffd + fffd},
        {"a C1 control becomes U+FFFD", "a\xC2\x9B" "31mb", "a" + fffd + "31mb"},
        // clang-format on
        {"a tab goes to the next stop of eight", "ab\tc", "ab      c"},
        {"a tab near the edge is cut with the line", "abcdefgh\tz", "abcdefgh"},
        // A joiner joins the next character the terminal gets, even on the
        // next row: never written without its character after it.
        {"a joiner the edge cuts off is not written", "abcdefgh" + man + joiner + woman, "abcdefgh" + man},
        {"marks after a cut-off joiner go with it", "abcdefgh" + man + joiner + "\xCC\x81" + woman, "abcdefgh" + man},
        {"a joiner that ends the line is not written", "ab" + joiner, "ab"},
        {"a joiner with its character on the row stays", "a" + joiner + "b", "a" + joiner + "b"},
    };
}

TEST(Renderer, LinesAreCutAtTheWidthInDisplayColumns) {
    for (const auto& c : cutCases()) {
        const ScreenModel screen = drawn(c.line + "\nnext", 10, 3);
        EXPECT_EQ(screen.row(0), c.shown) << c.name;
        EXPECT_EQ(screen.row(1), "next") << c.name;
        EXPECT_EQ(screen.faults(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(screen.scrolls(), 0) << c.name;
    }
}

// A screen that cuts its own rows at the width shows what the terminal
// would: the cut start of a line draws the same row as the whole line, at
// every width.
TEST(Fit, CutAtColumnsKeepsExactlyWhatTheRowShows) {
    for (const auto& c : cutCases()) {
        for (int width = 0; width <= 12; ++width) {
            const std::size_t cut = cutAtColumns(c.line, width);
            ASSERT_LE(cut, c.line.size()) << c.name;
            std::string whole, kept;
            const Fitted fitted = fitLine(c.line, width, whole);
            const Fitted fittedCut = fitLine(std::string_view(c.line).substr(0, cut), width, kept);
            // A tab the edge cuts short shows as blanks there; the cut leaves it out.
            EXPECT_LE(fittedCut.columns, width == 0 ? 0 : fitted.columns) << c.name << " at " << width;
            if (width > 0) {
                EXPECT_EQ(drawn(c.line.substr(0, cut), width, 1).row(0), drawn(c.line, width, 1).row(0))
                    << c.name << " at " << width;
            }
        }
    }
}

TEST(Fit, CutAtColumnsStopsEarlyOnALineOfZeroWidthMarks) {
    std::string line = "e";
    for (int i = 0; i < 100000; ++i) line += "\xCC\x81";  // a combining acute accent
    line += "f";
    const std::size_t cut = cutAtColumns(line, 10);
    EXPECT_LE(cut, 16u * 10 + 4096);
    EXPECT_GE(cut, 1u);
    EXPECT_EQ(cutAtColumns("abc", 10), 3u);
}

// A terminal whose tables are older or newer than ours gives some
// characters another width: a rewritten row must still show nothing of the
// frame before, whichever way the widths disagree and wherever the row ends.
TEST(Renderer, AChangedRowKeepsNothingOfTheLastFrameWhateverTheWidths) {
    const std::string unassigned = "\xCD\xB8";     // U+0378: one column here
    const std::string newer = "\xF0\x9F\x9B\x9C";  // U+1F6DC: two columns here
    struct WidthCase {
        const char* name;
        char32_t cp;
        int columns;  // what the terminal counts
        std::string row;
        std::string shown;
    } cases[] = {
        {"a full row the terminal counts narrower", 0x378, 0, unassigned + "123456789", "123456789"},
        {"a full row with a wide one the terminal counts narrow", 0x1F6DC, 1, newer + "23456789", newer + "23456789"},
        {"a short row the terminal counts wider", 0x378, 2, unassigned + "23456789", unassigned + "23456789"},
        {"a short row the terminal counts narrower", 0x1F6DC, 1, newer + "2345", newer + "2345"},
    };
    for (const auto& c : cases) {
        ScreenModel screen = runningScreen(10, 2);
        screen.setWidth(c.cp, c.columns);
        Renderer renderer;
        renderer.resize(10, 2);
        std::string out;
        renderer.frame("abcdefghij\nrow", out);
        renderer.frame(c.row + "\nrow", out);
        screen.write(out);
        EXPECT_EQ(screen.row(0), c.shown) << c.name;
        EXPECT_EQ(screen.row(1), "row") << c.name;
        EXPECT_EQ(screen.faults(), std::vector<std::string>{}) << c.name;
    }
}

TEST(Renderer, StylesAreNeverCutAndNeverLeakToTheNextRow) {
    // The closing sequence lies past the cut; the style still ends with the
    // row, and the next row (drawn without styles) is plain.
    const ScreenModel screen = drawn("\x1b[1mbold text that is too long\x1b[0m\nplain", 8, 3);
    EXPECT_EQ(screen.row(0), "bold tex");
    EXPECT_EQ(screen.styleAt(0, 0), "1");
    EXPECT_EQ(screen.styleAt(0, 7), "1");
    EXPECT_EQ(screen.styleAt(1, 0), "");
    EXPECT_EQ(screen.faults(), std::vector<std::string>{});

    // A style opened after the cut is written whole (it takes no column) and
    // shows nowhere.
    const ScreenModel late = drawn("abcdefghij\x1b[31mred\nnext", 8, 3);
    EXPECT_EQ(late.row(0), "abcdefgh");
    EXPECT_EQ(late.styleAt(1, 0), "");
    EXPECT_EQ(late.faults(), std::vector<std::string>{});
}

TEST(Renderer, ATallerTextShowsItsLastLines) {
    const ScreenModel screen = drawn("one\ntwo\nthree\nfour\nfive\nsix", 10, 4);
    EXPECT_EQ(screen.text(), "three\nfour\nfive\nsix");
    EXPECT_EQ(screen.scrolls(), 0);
}

TEST(Renderer, OnlyChangedRowsAreRewritten) {
    ScreenModel screen = runningScreen(12, 5);
    Renderer renderer;
    renderer.resize(12, 5);
    std::string out;
    renderer.frame("title\nrow one\nrow two\nfooter", out);
    screen.write(out);

    // Marks on every row: a row the next frame rewrites loses them.
    for (int r = 0; r < 5; ++r) screen.scribble(r);
    out.clear();
    renderer.frame("title\nrow 1\nrow two\nfooter", out);
    screen.write(out);
    EXPECT_EQ(screen.text(), "############\nrow 1\n############\n############\n############");

    out.clear();
    renderer.frame("title\nrow 1\nrow two\nfooter", out);
    EXPECT_EQ(out, "") << "an unchanged view writes nothing";
}

TEST(Renderer, RowsAShorterViewLeavesAreCleared) {
    ScreenModel screen = runningScreen(10, 5);
    Renderer renderer;
    renderer.resize(10, 5);
    std::string out;
    renderer.frame("a\nb\nc\nd\ne", out);
    renderer.frame("a\nlonger b", out);
    screen.write(out);
    EXPECT_EQ(screen.text(), "a\nlonger b");
}

TEST(Renderer, TheScreenNeverScrolls) {
    // A real terminal may keep wrapping on (the renderer's own bytes do not
    // turn it off): a full last row must still not scroll, nor must the
    // next frame after it.
    for (bool wrapping : {true, false}) {
        ScreenModel screen(6, 3);
        if (!wrapping) screen.write("\x1b[?7l");
        Renderer renderer;
        renderer.resize(6, 3);
        std::string out;
        renderer.frame("aaaaaa\nbbbbbbbbb\ncccccc", out);
        screen.write(out);
        out.clear();
        renderer.frame("aaaaaa\nbbbbbb\nccc" + wide + "d", out);
        screen.write(out);
        out.clear();
        renderer.frame("xx\n\n\nand one more line\n" + wide + wide + wide, out);
        screen.write(out);
        EXPECT_EQ(screen.scrolls(), 0) << wrapping;
        EXPECT_EQ(screen.text(), "\nand on\n" + wide + wide + wide) << wrapping;
        EXPECT_EQ(screen.faults(), std::vector<std::string>{}) << wrapping;
    }
}

TEST(Renderer, AResizeRedrawsEverything) {
    ScreenModel screen = runningScreen(20, 5);
    Renderer renderer;
    renderer.resize(20, 5);
    std::string out;
    renderer.frame("header\nsome long row of text\nfooter", out);
    screen.write(out);

    // The terminal keeps what it had, reflowed or not; the program's next
    // frame, even for an unchanged view, must not rely on any of it.
    screen.resize(8, 4);
    for (int r = 0; r < 4; ++r) screen.scribble(r);
    renderer.resize(8, 4);
    out.clear();
    renderer.frame("header\nsome long row of text\nfooter", out);
    screen.write(out);
    EXPECT_EQ(screen.text(), "header\nsome lon\nfooter");
    EXPECT_EQ(screen.faults(), std::vector<std::string>{});
}

TEST(Renderer, InvalidateRedrawsEverything) {
    ScreenModel screen = runningScreen(10, 3);
    Renderer renderer;
    renderer.resize(10, 3);
    std::string out;
    renderer.frame("one\ntwo", out);
    screen.write(out);
    for (int r = 0; r < 3; ++r) screen.scribble(r);
    renderer.invalidate();
    out.clear();
    renderer.frame("one\ntwo", out);
    screen.write(out);
    EXPECT_EQ(screen.text(), "one\ntwo");
}

// The model moves rows as xterm and tmux do: a region set with DECSTBM
// (which homes the cursor), lines deleted or inserted at the cursor inside
// it, blank rows coming in at its other end, nothing outside it moving.
TEST(ScreenModel, ARegionMovesOnlyItsRows) {
    struct RegionCase {
        const char* name;
        std::string bytes;  // after rows 1 to 6 hold "1" to "6"
        std::string text;
        bool region;  // still in force afterwards
    } cases[] = {
        {"delete one at the region's top", "\x1b[2;5r\x1b[2;1H\x1b[M\x1b[r", "1\n3\n4\n5\n\n6", false},
        {"delete two", "\x1b[2;5r\x1b[2;1H\x1b[2M\x1b[r", "1\n4\n5\n\n\n6", false},
        {"insert one", "\x1b[2;5r\x1b[2;1H\x1b[L\x1b[r", "1\n\n2\n3\n4\n6", false},
        {"insert more than the region holds", "\x1b[2;5r\x1b[2;1H\x1b[9L\x1b[r", "1\n\n\n\n\n6", false},
        {"the region homes the cursor", "\x1b[3;4rx", "x\n2\n3\n4\n5\n6", true},
        {"a line feed at the region's foot scrolls only it", "\x1b[2;4r\x1b[4;1H\ny", "1\n3\n4\ny\n5\n6", true},
        {"CSI r gives the whole screen back", "\x1b[2;4r\x1b[r", "1\n2\n3\n4\n5\n6", false},
    };
    for (const auto& c : cases) {
        ScreenModel screen = runningScreen(8, 6);
        screen.write("\x1b[1;1H1\x1b[2;1H2\x1b[3;1H3\x1b[4;1H4\x1b[5;1H5\x1b[6;1H6");
        screen.write(c.bytes);
        EXPECT_EQ(screen.text(), c.text) << c.name;
        EXPECT_EQ(screen.hasRegion(), c.region) << c.name;
        EXPECT_EQ(screen.faults(), std::vector<std::string>{}) << c.name;
    }
}

// A screen like the monitor's: a header, a window on a list of entries,
// a footer that counts them. first: the entry at the window's top.
std::string listView(const std::vector<std::string>& entries, int first, int rows) {
    std::string view = "title\nstatus\n--";
    for (int i = first; i < first + rows; ++i) {
        view += "\n";
        if (i >= 0 && i < static_cast<int>(entries.size())) view += entries[i];
    }
    return view + "\n--\nshowing " + std::to_string(entries.size());
}

std::vector<std::string> numberedEntries(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back("\x1b[38;5;243m12:00:" + std::to_string(10 + i) + "\x1b[0m entry " + std::to_string(i) + " " +
                      wide + " and the rest of it, cut");
    }
    return out;
}

TEST(Renderer, AListThatMovedIsScrolledAndOnlyItsNewRowsAreWritten) {
    constexpr int width = 30, height = 14, rows = 8, top = 3;  // the list's rows are 3 to 10
    struct MoveCase {
        const char* name;
        int entries;  // before; after, one more when grown
        bool grown;
        int first, next;  // the window's first entry before and after
    } cases[] = {
        {"one new line at the bottom", 20, true, 12, 13}, {"three new lines at once", 20, true, 12, 15},
        {"scrolled back by one", 20, false, 12, 11},      {"scrolled back by a page less one", 20, false, 12, 5},
        {"forward again by two", 20, false, 5, 7},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> all = numberedEntries(c.entries + 3);
        const std::vector<std::string> before(all.begin(), all.begin() + c.entries);
        const std::vector<std::string> after(all.begin(), all.begin() + c.entries + (c.grown ? c.next - c.first : 0));
        ScreenModel screen = runningScreen(width, height);
        Renderer renderer;
        renderer.resize(width, height);
        std::string out;
        renderer.frame(listView(before, c.first, rows), out);
        screen.write(out);

        // Marks on every row: a row that moved keeps them, a row written
        // anew loses them.
        for (int r = 0; r < height; ++r) screen.scribble(r);
        out.clear();
        const std::string view = listView(after, c.next, rows);
        renderer.frame(view, out);
        screen.write(out);
        const ScreenModel fresh = drawn(view, width, height);
        for (int r = 0; r < height; ++r) {
            const int entry = c.next + r - top;
            const bool wasShown = r >= top && r < top + rows && entry >= c.first && entry < c.first + rows;
            const bool changed = fresh.row(r).starts_with("showing") && c.grown;
            if (wasShown || (!changed && (r < top || r >= top + rows))) {
                EXPECT_EQ(screen.row(r), std::string(width, '#')) << c.name << ", row " << r;
            } else {
                EXPECT_EQ(screen.row(r), fresh.row(r)) << c.name << ", row " << r;
            }
        }
        EXPECT_EQ(screen.linesMoved(), std::abs(c.next - c.first)) << c.name;
        EXPECT_FALSE(screen.hasRegion()) << c.name << ": the region is the whole screen again";
        EXPECT_EQ(screen.scrolls(), 0) << c.name;
        EXPECT_EQ(screen.faults(), std::vector<std::string>{}) << c.name;

        // And without the marks the screen reads as the view.
        ScreenModel plain = runningScreen(width, height);
        Renderer again;
        again.resize(width, height);
        out.clear();
        again.frame(listView(before, c.first, rows), out);
        again.frame(view, out);
        plain.write(out);
        EXPECT_EQ(plain.text(), fresh.text()) << c.name;
    }
}

TEST(Renderer, NothingIsScrolledWhenWritingTheRowsCostsLess) {
    // Short rows: moving one of them saves fewer bytes than the scroll
    // costs, so both are written where they are.
    ScreenModel screen = runningScreen(20, 8);
    Renderer renderer;
    renderer.resize(20, 8);
    std::string out;
    renderer.frame("a\nb\n-", out);
    renderer.frame("b\nc\n-", out);
    screen.write(out);
    EXPECT_EQ(screen.text(), "b\nc\n-");
    EXPECT_EQ(screen.linesMoved(), 0);

    // Without a known height nothing is ever scrolled.
    Renderer unsized;
    out.clear();
    const std::vector<std::string> entries = numberedEntries(12);
    unsized.frame(listView(entries, 0, 8), out);
    unsized.frame(listView(entries, 1, 8), out);
    ScreenModel wide(80, 20);
    wide.write(out);
    EXPECT_EQ(wide.linesMoved(), 0);
    EXPECT_EQ(wide.text(), drawn(listView(entries, 1, 8), 80, 20).text());
}

// The screen after every frame of a random run reads cell for cell, styles
// included, as the same view drawn on a fresh screen: rows of a list taken
// in, dropped, moved either way, changed in place, blanked and repeated,
// styled, wide and of widths the terminal counts otherwise, in views
// shorter and taller than the screen.
TEST(Renderer, EveryFrameOfARandomRunReadsAsTheView) {
    const std::string unassigned = "\xCD\xB8";     // U+0378: one column here
    const std::string newer = "\xF0\x9F\x9B\x9C";  // U+1F6DC: two columns here
    struct Widths {
        const char* name;
        char32_t cp;
        int columns;
    } terminals[] = {
        {"widths as ours", 0x41, 1},
        {"a wide one counted narrow", 0x1F6DC, 1},
        {"an unassigned one counted wide", 0x378, 2},
        {"an unassigned one counted as nothing", 0x378, 0},
    };
    const std::string pieces[] = {
        "plain",
        wide + wide,
        "\x1b[1mbold\x1b[0m",
        "\x1b[38;5;110mblue " + wide + "\x1b[0m",
        newer + "x",
        unassigned + "y",
        man + joiner + woman,
        "e\xCC\x81",
        "a long piece of text that is wider than the screen",
    };
    constexpr int width = 24, height = 12;
    for (const auto& terminal : terminals) {
        std::mt19937 random(22);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        int serial = 0;
        std::vector<std::string> entries;
        // Some lines blank, some the same as another (a row then matches
        // at more than one shift).
        const auto entry = [&] {
            if (pick(8) == 0) return std::string();
            if (pick(6) == 0 && !entries.empty()) return entries[pick(static_cast<int>(entries.size()))];
            std::string e = std::to_string(serial++) + " ";
            for (int i = pick(3); i >= 0; --i) e += pieces[pick(std::size(pieces))];
            return e;
        };
        for (int i = 0; i < 15; ++i) entries.push_back(entry());
        ScreenModel screen = runningScreen(width, height);
        screen.setWidth(terminal.cp, terminal.columns);
        Renderer renderer;
        renderer.resize(width, height);
        int first = 0, rows = 7;
        for (int step = 0; step < 200; ++step) {
            switch (pick(7)) {
                case 0:
                case 1:  // lines taken in at the end, the window following them
                    for (int i = pick(4); i >= 0; --i) entries.push_back(entry());
                    first = static_cast<int>(entries.size()) - rows;
                    break;
                case 2: first += pick(7) - 3; break;  // scrolled either way
                case 3:                               // a line taken out
                    if (!entries.empty()) entries.erase(entries.begin() + pick(static_cast<int>(entries.size())));
                    break;
                case 4:  // a line put in the middle
                    entries.insert(entries.begin() + pick(static_cast<int>(entries.size()) + 1), entry());
                    break;
                case 5:  // a line changed in place
                    if (!entries.empty()) entries[pick(static_cast<int>(entries.size()))] = entry();
                    break;
                case 6: rows = 1 + pick(12); break;  // a window of another height: the text may be taller
            }
            first = std::clamp(first, -2, static_cast<int>(entries.size()));
            const std::string view = listView(entries, first, rows);
            std::string out;
            renderer.frame(view, out);
            screen.write(out);

            ScreenModel fresh = runningScreen(width, height);
            fresh.setWidth(terminal.cp, terminal.columns);
            Renderer whole;
            whole.resize(width, height);
            std::string all;
            whole.frame(view, all);
            fresh.write(all);
            ASSERT_EQ(screen.text(), fresh.text()) << terminal.name << ", step " << step;
            for (int r = 0; r < height; ++r) {
                for (int c = 0; c < width; ++c) {
                    ASSERT_EQ(screen.styleAt(r, c), fresh.styleAt(r, c))
                        << terminal.name << ", step " << step << ", row " << r << ", column " << c;
                }
            }
            ASSERT_FALSE(screen.hasRegion()) << terminal.name << ", step " << step;
            ASSERT_EQ(screen.faults(), std::vector<std::string>{}) << terminal.name << ", step " << step;
        }
        EXPECT_EQ(screen.scrolls(), 0) << terminal.name;
        EXPECT_GT(screen.linesMoved(), 0) << terminal.name << ": the run moved rows";
    }
}

TEST(Renderer, WithoutASizeNothingIsCut) {
    Renderer renderer;
    std::string out;
    renderer.frame("a line longer than any screen we know of\n2\n3\n4", out);
    ScreenModel screen(60, 6);
    screen.write(out);
    EXPECT_EQ(screen.text(), "a line longer than any screen we know of\n2\n3\n4");
}

}  // namespace
}  // namespace tarnel::tui
