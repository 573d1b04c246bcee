/*
 * Checks the shared styles' ANSI-256 output and the table that maps channel names to foreground
 * colours. Names are matched exactly: a different case, a trailing blank or an empty name falls
 * back to 245.
 */
#include "render/styles.hpp"

#include <gtest/gtest.h>

namespace tarnel::render {
namespace {

using style::Profile;

TEST(Styles, SharedStylesCarryOneAttributeEach) {
    struct Case {
        const char* name;
        const style::Style& style;
        std::string_view expected;
    };
    // clang-format off
    const Case cases[] = {
        {"dimStyle", dimStyle, "\x1b[38;5;243mx\x1b[0m"},
        {"boldStyle", boldStyle, "\x1b[1mx\x1b[0m"},
        {"goodStyle", goodStyle, "\x1b[38;5;151mx\x1b[0m"},
        {"badStyle", badStyle, "\x1b[38;5;174mx\x1b[0m"},
        {"warnStyle", warnStyle, "\x1b[38;5;186mx\x1b[0m"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each style must produce exactly one SGR sequence before the text and a reset after it.
        EXPECT_EQ(c.style.render("x", Profile::ansi256), c.expected) << c.name;
    }
}

TEST(Styles, ChannelColoursWithExactNames) {
    struct Case {
        std::string_view channel;
        std::string_view color;
    };
    // clang-format off
    const Case cases[] = {
        {"swaps", "110"}, {"pools", "151"}, {"inbound", "186"}, {"mempool", "174"}, {"mimir", "146"},
        {"blocks", "245"}, {"Swaps", "245"}, {"", "245"},     {"swaps ", "245"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // channelStyle must agree with the channelColors table, where a missing name is read as
        // 245.
        EXPECT_EQ(channelStyle(c.channel), style::Style().foreground(c.color)) << c.channel;
        const auto entry = channelColors.find(c.channel);
        EXPECT_EQ(entry == channelColors.end() ? "245" : entry->second, c.color) << c.channel;
    }
    // Five entries: the fallback colour is not stored in the table.
    EXPECT_EQ(channelColors.size(), 5u);
}

}  // namespace
}  // namespace tarnel::render
