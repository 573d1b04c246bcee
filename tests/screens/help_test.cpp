// The help screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "monitor/bindings.hpp"
#include "screens/screens.hpp"

namespace tarnel::screens {
namespace {

using namespace testing;

// Height 5 does not cut the help screen, and width 3 only sets the separators. The screen opens
// with an empty line before the banner and ends with a line break.
TEST(Help, WholeScreenWithoutColour) {
    const monitor::model m = makeModel(3, 5);
    std::string expected = "\n";
    for (const auto& row : banner) expected += row + "\n";
    expected +=
        "  MOSSGrove  v1.0.0\n"
        "\n"
        "───\n"
        "\n"
        "  Navigation\n"
        "  k / ↑          scroll up\n"
        "  j / ↓          scroll down\n"
        "  G              jump to latest\n"
        "  enter          toggle detail view\n"
        "  h / ←          scroll detail left\n"
        "  l / →          scroll detail right\n"
        "  esc            close detail / unfocus\n"
        "\n"
        "  Channels\n"
        "  1-5            focus single channel\n"
        "  a              toggle all / unfocus\n"
        "\n"
        "  Display\n"
        "  /              filter events\n"
        "  n              toggle noisy transactions\n"
        "  z              toggle compression\n"
        "  p / space      pause stream\n"
        "  c              clear events\n"
        "\n"
        "  1:swaps  2:pools  3:inbound  4:mempool  5:mimir\n"
        "\n"
        "───\n"
        "  press any key to close\n";
    EXPECT_EQ(viewHelp(m), expected);
}

TEST(Help, SeparatorsFollowTheWidthAndNothingElse) {
    struct Case {
        std::int64_t width;
        std::int64_t height;
    };
    const Case cases[] = {{1, 40}, {120, 40}, {120, 3}};
    for (const Case& c : cases) {
        const auto lines = linesOf(viewHelp(makeModel(c.width, c.height)));
        ASSERT_EQ(lines.size(), 34u);  // 33 lines and the empty rest after the last break
        EXPECT_EQ(lines[7], repeat("─", static_cast<std::size_t>(c.width)));
        EXPECT_EQ(lines[31], lines[7]);
        EXPECT_EQ(lines[33], "");
    }
}

// Width 2 makes each separator two rule characters. Keys stay plain and their descriptions dim,
// each channel label has its own colour, and the banner's first two columns are left unstyled.
TEST(Help, Styles) {
    monitor::model m = makeModel(2, 40);
    m.colours = style::Profile::ansi256;
    const auto lines = linesOf(viewHelp(m));
    EXPECT_EQ(lines[1], "  " + fg(110, R"( _____  _    ___  _  _ ___ _)"));
    EXPECT_EQ(lines[5], "  " + dim("MOSSGrove") + "  " + dim("v1.0.0"));
    EXPECT_EQ(lines[7], dim("──"));
    EXPECT_EQ(lines[9], bold("  Navigation"));
    EXPECT_EQ(lines[10], "  k / ↑          " + dim("scroll up"));
    EXPECT_EQ(lines[27], "  c              " + dim("clear events"));
    EXPECT_EQ(lines[29], "  " + fg(110, "1:swaps") + "  " + fg(151, "2:pools") + "  " + fg(186, "3:inbound") + "  " +
                             fg(174, "4:mempool") + "  " + fg(146, "5:mimir"));
    EXPECT_EQ(lines[32], dim("  press any key to close"));
}

// The rows are the table's: each binding with a row is under its section's
// title, keys first and what they do last, and there are no others.
TEST(Help, RowsComeFromTheBindings) {
    const auto lines = linesOf(viewHelp(makeModel(3, 40)));
    const struct {
        monitor::Section section;
        std::size_t title;  // its line, counted from 0
    } sections[] = {
        {monitor::Section::navigation, 9}, {monitor::Section::channels, 18}, {monitor::Section::display, 22}};
    std::size_t rows = 0;
    for (const auto& s : sections) {
        std::size_t at = s.title + 1;
        // Walks the table in its own order, so the help rows must appear in that order under each
        // title.
        for (const monitor::Binding& b : monitor::normalBindings()) {
            if (b.help.section != s.section) continue;
            SCOPED_TRACE(std::string(b.help.keys));
            // Stops before reading past the screen if the table has more rows than the screen
            // shows.
            ASSERT_LT(at, lines.size());
            const std::string& line = lines[at++];
            EXPECT_TRUE(line.starts_with("  " + std::string(b.help.keys) + " ")) << line;
            EXPECT_TRUE(line.ends_with(" " + std::string(b.help.does))) << line;
            ++rows;
        }
        // After a section's last binding, the next line must be the blank that separates sections.
        EXPECT_EQ(lines[at], "") << "a row the table does not have";
    }
    EXPECT_EQ(rows, 14u);
}

}  // namespace
}  // namespace tarnel::screens
