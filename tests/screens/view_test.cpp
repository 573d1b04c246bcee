// The main screen, line by line.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "screens/screens.hpp"
#include "screens/status.hpp"

namespace tarnel::screens {
namespace {

using namespace testing;

const std::string keyHint = "  ?:help  /:filter  p:pause  c:clear  j/k:scroll  enter:detail  q:quit";

// At height 16 the list has three rows, so two events leave one row empty. Sixty-five seconds read
// as 1m5s, and 42 events over them as 0.6/s. A count for a channel outside the list, blocks here,
// does not show, and a channel without one shows 0. The screen ends without a line break.
TEST(View, WholeScreen) {
    monitor::model m = makeModel(40, 16);
    m.connected = true;
    m.connectedAt = steadyNow - seconds(65);
    m.total = 42;
    m.perChannel = {{"swaps", 40}, {"mimir", 2}, {"blocks", 9}};
    m.lastHeight = 1234;
    store(m, "swaps", "line one");
    store(m, "mimir", "line two");

    const std::string rule = repeat("─", 40);
    std::string expected;
    for (const auto& row : banner) expected += row + "\n";
    expected +=
        "  MOSSGrove  connected  up 1m5s  events 42  rate 0.6/s  block 1234\n"
        "  a:all  1:swaps(40)  2:pools(0)  3:inbound(0)  4:mempool(0)  5:mimir(2)  \n" +
        keyHint + "\n" + rule + "\n" +
        "line one\n"
        "line two\n"
        "\n" +
        rule + "\n" + "  showing 2  noise:hidden  deflate:on";
    EXPECT_EQ(View(m), expected);
}

// A width of 0 means no size has arrived yet, and it takes precedence over the help flag; once
// sized, help replaces the whole screen.
TEST(View, WhichScreen) {
    struct Case {
        const char* name;
        std::int64_t width;
        bool showHelp;
        std::string expected;
    };
    monitor::model sized = makeModel(40, 16);
    const Case cases[] = {
        {"before the first size only starting...", 0, false, "starting..."},
        {"the size check comes before the help screen", 0, true, "starting..."},
        {"with a size the help screen replaces the main screen", 40, true, viewHelp(sized)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = makeModel(c.width, 16);
        m.showHelp = c.showHelp;
        EXPECT_EQ(View(m), c.expected);
    }
    monitor::model m = makeModel(40, 16);
    // Sized and without help, the main screen is drawn.
    EXPECT_NE(View(m).find("MOSSGrove"), std::string::npos);
}

TEST(View, StatusLineForms) {
    struct Case {
        const char* name;
        bool connected;
        std::int64_t total;
        std::optional<std::string> err;
        steady_clock::duration up;
        std::int64_t lastHeight;
        std::string status;
    };
    // clang-format off
    const Case cases[] = {
        {"connected but nothing received yet", true, 0, std::nullopt, seconds(3), 0,
         "  MOSSGrove  connecting..."},
        {"connected but nothing received, with an error", true, 0, "dial: refused", seconds(3), 0,
         "  MOSSGrove  error: dial: refused"},
        {"the first envelope switches to the connected form", true, 1, std::nullopt, seconds(3), 0,
         "  MOSSGrove  connected  up 3s  events 1  rate 0.3/s"},
        {"a lost connection shows its error", false, 50, "disconnected, reconnecting...", seconds(3), 10,
         "  MOSSGrove  error: disconnected, reconnecting..."},
        {"an error is left to the footer while connected", true, 100, "dial: refused", seconds(8), 0,
         "  MOSSGrove  connected  up 8s  events 100  rate 12.5/s"},
        {"the block piece follows a positive height", true, 100, std::nullopt, seconds(8), 19876543,
         "  MOSSGrove  connected  up 8s  events 100  rate 12.5/s  block 19876543"},
        {"not connected and no error", false, 7, std::nullopt, seconds(3), 0, "  MOSSGrove  connecting..."},
        {"no time since the connection: rate 0", true, 5, std::nullopt, seconds(0), 0,
         "  MOSSGrove  connected  up 0s  events 5  rate 0.0/s"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = makeModel();
        m.connected = c.connected;
        m.total = c.total;
        m.err = c.err;
        // Uptime is measured back from the fixed steady clock, so each case sets it exactly.
        m.connectedAt = steadyNow - c.up;
        m.lastHeight = c.lastHeight;
        EXPECT_EQ(linesOf(View(m))[4], c.status);
    }
}

// Whole seconds only, truncated: 999 ms is 0s and 1h2m5.9s is 1h2m5s. Hours do not roll into days,
// and once a larger unit shows, the smaller ones show even at zero.
TEST(View, UptimeInHoursMinutesAndSeconds) {
    struct Case {
        steady_clock::duration elapsed;
        std::string text;
    };
    const Case cases[] = {
        {seconds(0), "0s"},
        {milliseconds(999), "0s"},
        {seconds(59), "59s"},
        {seconds(60), "1m0s"},
        {minutes(12) + seconds(5), "12m5s"},
        {hours(1), "1h0m0s"},
        {hours(1) + minutes(2) + milliseconds(5900), "1h2m5s"},
        {hours(26) + minutes(3) + seconds(9), "26h3m9s"},
        {hours(1) + seconds(7), "1h0m7s"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatUptime(c.elapsed), c.text);
}

// One decimal, rounded: 2 / 3 gives 0.7, and 10 over 2.5 s gives 4.0, so fractions of a second
// count. Zero or negative uptime gives 0.0, and large rates keep plain digits.
TEST(View, RateWithOneDecimal) {
    struct Case {
        std::int64_t total;
        steady_clock::duration elapsed;
        std::string text;
    };
    // clang-format off
    const Case cases[] = {
        {100, seconds(8), "12.5/s"},
        {1, seconds(3), "0.3/s"},
        {2, seconds(3), "0.7/s"},
        {10, milliseconds(2500), "4.0/s"},
        {7, seconds(0), "0.0/s"},
        {7, -seconds(1), "0.0/s"},
        {1000000, seconds(1), "1000000.0/s"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(formatRate(c.total, c.elapsed), c.text);
}

TEST(View, ChannelBarStyles) {
    struct Case {
        const char* name;
        std::string_view channels;
        bool focused;
        std::string bar;
    };
    // The first four counters look the same in both unfocused cases; only a:all and mimir differ.
    const std::string counters = fg(110, "1:swaps(3)") + "  " + fg(151, "2:pools(0)") + "  " + fg(186, "3:inbound(0)") +
                                 "  " + fg(174, "4:mempool(0)") + "  ";
    const Case cases[] = {
        {"all five on: a:all dim, every counter in its colour", "swaps,pools,inbound,mempool,mimir", false,
         "  " + dim("a:all") + "  " + counters + fg(146, "5:mimir(1)") + "  "},
        {"mimir off: a:all plain, its counter dim", "swaps,pools,inbound,mempool", false,
         "  a:all  " + counters + dim("5:mimir(1)") + "  "},
        {"focused on pools", "pools", true,
         "  " + fg(186, "a:unfocus") + "  " + dim("1:swaps(3)") + "  " + fg(151, "2:pools(0)") + "  " +
             dim("3:inbound(0)") + "  " + dim("4:mempool(0)") + "  " + dim("5:mimir(1)") + "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = makeModel(40, 16, c.channels);
        m.colours = style::Profile::ansi256;
        m.focused = c.focused;
        m.perChannel = {{"swaps", 3}, {"mimir", 1}, {"Swaps", 5}, {"blocks", 8}};
        EXPECT_EQ(linesOf(View(m))[5], c.bar);
    }
}

// Labels are dim and their values use colour 252; the state word takes a colour of its own for
// connected, error and connecting.
TEST(View, HeaderStyles) {
    monitor::model m = makeModel();
    m.colours = style::Profile::ansi256;
    m.connected = true;
    m.total = 100;
    m.connectedAt = steadyNow - seconds(8);
    m.lastHeight = 7;
    const auto lines = linesOf(View(m));
    EXPECT_EQ(lines[0], "  " + fg(110, R"( _____  _    ___  _  _ ___ _)"));
    EXPECT_EQ(lines[4], "  " + dim("MOSSGrove") + "  " + fg(151, "connected") + "  " + dim("up") + " " + fg(252, "8s") +
                            "  " + dim("events") + " " + fg(252, "100") + "  " + dim("rate") + " " + fg(252, "12.5/s") +
                            "  " + dim("block") + " " + fg(252, "7"));
    EXPECT_EQ(lines[6], "  " + dim(keyHint.substr(2)));
    EXPECT_EQ(lines[7], dim(repeat("─", 40)));

    m.connected = false;
    m.err = "boom";
    EXPECT_EQ(linesOf(View(m))[4], "  " + dim("MOSSGrove") + "  " + fg(174, "error: boom"));
    // Still disconnected but without an error, the status falls back to connecting.
    m.err.reset();
    EXPECT_EQ(linesOf(View(m))[4], "  " + dim("MOSSGrove") + "  " + fg(186, "connecting..."));
}

// Lines of the list window: the screen between the two separators.
std::vector<std::string> listOf(const monitor::model& m) {
    const auto lines = linesOf(View(m));
    return {lines.begin() + 8, lines.end() - 2};
}

// The list gets height - 13 rows, never fewer than one, and the screen is those rows plus ten
// lines: 27 and 37 at height 40, 1 and 11 from height 14 down. Height 0 still draws the main
// screen, since only a zero width means no size.
TEST(View, ListWindowRows) {
    struct Case {
        const char* name;
        std::int64_t height;
        std::size_t rows;
        std::size_t lines;
    };
    // clang-format off
    const Case cases[] = {
        {"height 40", 40, 27, 37},
        {"height 14", 14, 1, 11},
        {"height 13", 13, 1, 11},
        {"height 1", 1, 1, 11},
        {"height 0", 0, 1, 11},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const monitor::model m = makeModel(40, c.height);
        EXPECT_EQ(listOf(m).size(), c.rows);
        EXPECT_EQ(linesOf(View(m)).size(), c.lines);
    }
}

// Entries from through to, padded with empty rows up to the given count; a from above to gives
// padding only.
std::vector<std::string> numbered(int from, int to, std::size_t rows = 0) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("event " + std::to_string(i));
    while (out.size() < rows) out.push_back("");
    return out;
}

// At height 33 the window has 20 rows. Offset counts entries back from the newest and stops where
// the window reaches the oldest: 100 entries allow 80, so 500 shows 0 to 19. A list shorter than
// the window starts at the top, pads below and ignores the offset.
TEST(View, ListWindowPosition) {
    struct Case {
        const char* name;
        int stored;
        std::int64_t height;
        std::int64_t offset;
        std::vector<std::string> window;
    };
    const Case cases[] = {
        {"a short list fills the window from the top", 5, 40, 0, numbered(0, 4, 27)},
        {"the window ends at the newest entry", 100, 33, 0, numbered(80, 99)},
        {"each step of offset moves one entry back", 100, 33, 10, numbered(70, 89)},
        {"scrolled back as far as it goes", 100, 33, 80, numbered(0, 19)},
        {"scrolled past the oldest the window stays there", 100, 33, 500, numbered(0, 19)},
        {"scrolled back on a short list", 5, 20, 3, numbered(0, 4, 7)},
        {"nothing stored", 0, 16, 0, numbered(1, 0, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = makeModel(40, c.height);
        m.offset = c.offset;
        for (int i = 0; i < c.stored; ++i) store(m, "swaps", "event " + std::to_string(i));
        EXPECT_EQ(listOf(m), c.window);
    }
}

// The window is over the visible list, not the stored one.
TEST(View, ListWindowShowsOnlyVisibleEntries) {
    monitor::model m = makeModel(40, 16);
    store(m, "swaps", "swap 1");
    store(m, "mimir", "noise", true);
    store(m, "blocks", "block");
    store(m, "pools", "pool 1");
    store(m, "swaps", "swap 2");
    // Only the lines containing 1 stay, and both the window and the footer count follow that
    // visible list.
    m.filter = "1";
    EXPECT_EQ(listOf(m), (std::vector<std::string>{"swap 1", "pool 1", ""}));
    EXPECT_EQ(linesOf(View(m)).back(), "  showing 2  noise:hidden  deflate:on  filter: 1");
}

// A row is cut where its visible text reaches the width: a coloured line
// shows as much of itself as a plain one.
TEST(View, ListRowsAreCutToTheWidthInColumns) {
    struct Case {
        const char* name;
        std::int64_t width;
        std::string line;
        std::string row;
    };
    const std::string fifty = repeat("0123456789", 5);
    const std::string dimClock = "\x1b[38;5;243m12:00:00\x1b[39m";
    // clang-format off
    const Case cases[] = {
        {"a long line loses its end", 30, fifty, fifty.substr(0, 30)},
        {"a line of exactly the width stays whole", 50, fifty, fifty},
        {"a short line stays whole", 80, "short", "short"},
        {"styling sequences take no column", 8, dimClock + " swaps", dimClock},
        {"a coloured line is cut in its text", 5, dimClock, "\x1b[38;5;243m12:00"},
        {"a character is never split", 4, "ab─cd", "ab─c"},
        {"a wide character at the edge is left out", 3, "ab\xE7\x95\x8C" "c", "ab"},
        {"a width of 1", 1, "xyz", "x"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Height 14 leaves one row, so the list is exactly the cut line.
        monitor::model m = makeModel(c.width, 14);
        store(m, "swaps", c.line);
        EXPECT_EQ(listOf(m), std::vector<std::string>{c.row});
    }
}

// Pieces come in the order error, count, new-entries arrow, PAUSED, noise state, deflate, FOCUS
// and filter. The arrow needs both a scroll offset and new entries. The noise piece shows only
// while noisy events are hidden, and editing shows the filter piece with a block cursor even when
// the filter is empty.
TEST(View, FooterPieces) {
    struct Case {
        const char* name;
        std::function<void(monitor::model&)> set;
        std::string footer;
    };
    // clang-format off
    const Case cases[] = {
        {"initial state", [](monitor::model&) {}, "  showing 0  noise:hidden  deflate:on"},
        {"an error comes first", [](monitor::model& m) { m.err = "disconnected, reconnecting..."; },
         "  error: disconnected, reconnecting...  showing 0  noise:hidden  deflate:on"},
        {"new entries below while scrolled back",
         [](monitor::model& m) {
             m.offset = 2;
             m.newBelow = 5;
         },
         "  showing 0  ▼ 5 new  noise:hidden  deflate:on"},
        {"no new piece without new entries", [](monitor::model& m) { m.offset = 3; },
         "  showing 0  noise:hidden  deflate:on"},
        {"no new piece at the bottom", [](monitor::model& m) { m.newBelow = 5; },
         "  showing 0  noise:hidden  deflate:on"},
        {"every switch and the filter being typed",
         [](monitor::model& m) {
             m.paused = true;
             m.hideNoisyTx = false;
             m.compress = false;
             m.focused = true;
             m.editing = true;
         },
         "  showing 0  PAUSED  deflate:off  FOCUS  filter: █"},
        {"a filter typed", [](monitor::model& m) { m.filter = "swap"; },
         "  showing 0  noise:hidden  deflate:on  filter: swap"},
        {"a filter being typed", [](monitor::model& m) {
             m.filter = "swap";
             m.editing = true;
         },
         "  showing 0  noise:hidden  deflate:on  filter: swap█"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::model m = makeModel();
        c.set(m);
        EXPECT_EQ(linesOf(View(m)).back(), c.footer);
    }
}

// The error and the attention pieces are coloured; the count, noise and deflate:on pieces are dim,
// and the filter label is dim while the typed text stays plain.
TEST(View, FooterStyles) {
    monitor::model m = makeModel();
    m.colours = style::Profile::ansi256;
    m.err = "x";
    m.offset = 1;
    m.newBelow = 2;
    m.paused = true;
    m.focused = true;
    m.filter = "ab";
    EXPECT_EQ(linesOf(View(m)).back(), "  " + fg(174, "error: x") + "  " + dim("showing 0") + "  " +
                                           fg(186, "▼ 2 new") + "  " + fg(186, "PAUSED") + "  " + dim("noise:hidden") +
                                           "  " + dim("deflate:on") + "  " + fg(186, "FOCUS") + "  " + dim("filter: ") +
                                           "ab");
    // Turning deflate off colours its piece, and editing puts the cursor after the filter text.
    m.compress = false;
    m.editing = true;
    const std::string footer = linesOf(View(m)).back();
    EXPECT_NE(footer.find(fg(186, "deflate:off")), std::string::npos);
    // The cursor is three bytes, so the last five bytes hold the filter text and the cursor, with
    // no styling after them.
    EXPECT_EQ(footer.substr(footer.size() - 2 - 3), "ab█");
}

// Stored lines are written as they are, with their own sequences, and the
// count is of the whole visible list, not of the rows shown.
TEST(View, StoredLinesAreWrittenAsStored) {
    // Width 200 leaves the lines uncut, and height 14 gives one row, which holds the newest entry.
    monitor::model m = makeModel(200, 14);
    m.colours = style::Profile::ansi256;
    m.hideNoisyTx = false;
    store(m, "swaps", "\x1b[38;5;110mold\x1b[0m");
    store(m, "swaps", "\x1b[38;5;110mnew\x1b[0m");
    const auto lines = linesOf(View(m));
    EXPECT_EQ(lines[8], "\x1b[38;5;110mnew\x1b[0m");
    // The count covers both stored lines though only one row shows, and with noisy events shown
    // the noise piece is absent.
    EXPECT_EQ(lines.back(), "  " + dim("showing 2") + "  " + dim("deflate:on"));
}

// The pane takes the list window's place and rows; the header and the
// footer stay as they were.
TEST(View, AnOpenPaneReplacesTheListWindowOnly) {
    // At height 20 the closed list has seven rows. The payload [1] lays out as three pane lines,
    // so the window gets 20 - 14 - 3 = 3 rows, and the separator and pane fill the rest.
    monitor::model m = makeModel(40, 20);
    for (int i = 0; i < 5; ++i) store(m, "swaps", "event " + std::to_string(i), false, "[1]");
    const auto closed = linesOf(View(m));
    m.showDetail = true;
    m.detailIdx = 1;
    const auto open = linesOf(View(m));
    ASSERT_EQ(open.size(), closed.size());  // 3 rows, a separator and 3 pane lines instead of 7 rows
    EXPECT_EQ(std::vector<std::string>(open.begin(), open.begin() + 8),
              std::vector<std::string>(closed.begin(), closed.begin() + 8));
    // Entry 1 is near the oldest, so the window starts at entry 0 with the selection on the second
    // row.
    EXPECT_EQ(std::vector<std::string>(open.begin() + 8, open.end() - 2),
              (std::vector<std::string>{"  event 0", "▶ event 1", "  event 2", repeat("─", 40), "    [", "      1",
                                        "    ]"}));
    EXPECT_EQ(std::vector<std::string>(open.end() - 2, open.end()),
              std::vector<std::string>(closed.end() - 2, closed.end()));
}

// What the framework is given: the record held, Update and View as it
// calls them.
TEST(View, TheFrameworkHoldsTheRecord) {
    // Held at size 0, the record draws the waiting text until a size message arrives.
    tui::Model held = tui::hold(makeModel(0, 0), View);
    EXPECT_EQ(held.init().kind(), tui::Cmd::Kind::batch);
    EXPECT_EQ(held.view(), "starting...");
    // A resize yields no command; at 40 by 16 the main screen is 13 lines, three list rows plus
    // ten.
    EXPECT_FALSE(held.update(tui::WindowSizeMsg{40, 16}));
    EXPECT_EQ(linesOf(held.view()).size(), 13u);
    // The q key yields the quit command.
    EXPECT_EQ(held.update(tui::KeyMsg{"q"}).kind(), tui::Cmd::Kind::quit);
}

}  // namespace
}  // namespace tarnel::screens
