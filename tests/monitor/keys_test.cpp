// Keys: which mode sees a key, typing the filter, and the keys that quit
// or reconnect.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;
using Kind = tui::Cmd::Kind;

struct Mode {
    bool editing = false;
    bool showHelp = false;
    std::string filter{};
    std::int64_t offset = 0;
    bool compress = true;
};

TEST(Keys, OnlyOneModeSeesAKey) {
    struct Case {
        const char* name;
        Mode before;
        std::vector<std::string> keys;
        Mode after;
        Kind cmd;  // of the last key
    };
    const Case cases[] = {
        {"q quits", {}, {"q"}, {}, Kind::quit},
        {"ctrl+c quits", {}, {"ctrl+c"}, {}, Kind::quit},
        {"z flips the compression offer and connects", {}, {"z"}, {.compress = false}, Kind::task},
        {"z twice offers compression again", {}, {"z", "z"}, {}, Kind::task},
        {"keys without a binding do nothing", {.offset = 2}, {"Q", "tab", "alt+q", "f1", "6", "0", "x"},
         {.offset = 2}, Kind::none},

        {"while typing, q is a letter of the filter", {.editing = true, .offset = 4}, {"q"},
         {.editing = true, .filter = "q"}, Kind::none},
        {"while typing, ctrl+c only brings the window back down", {.editing = true, .filter = "ab", .offset = 4},
         {"ctrl+c"}, {.editing = true, .filter = "ab"}, Kind::none},
        {"while typing, z is typed and does not reconnect", {.editing = true}, {"z"},
         {.editing = true, .filter = "z"}, Kind::none},
        {"esc ends typing and keeps the filter", {.editing = true, .filter = "swap", .offset = 1}, {"esc"},
         {.filter = "swap"}, Kind::none},
        {"enter ends typing and keeps the filter", {.editing = true, .filter = "swap", .offset = 1}, {"enter"},
         {.filter = "swap"}, Kind::none},
        {"backspace takes the last character", {.editing = true, .filter = "swap"}, {"backspace"},
         {.editing = true, .filter = "swa"}, Kind::none},
        {"backspace on an empty filter only resets the window", {.editing = true, .offset = 7}, {"backspace"},
         {.editing = true}, Kind::none},
        {"the space bar types a blank", {.editing = true, .filter = "a"}, {" ", "b"},
         {.editing = true, .filter = "a b"}, Kind::none},
        {"digits, ? and / are typed", {.editing = true}, {"1", "?", "/"}, {.editing = true, .filter = "1?/"},
         Kind::none},
        {"a character outside ASCII is not typed", {.editing = true, .filter = "a", .offset = 3}, {"é"},
         {.editing = true, .filter = "a"}, Kind::none},
        {"pasted text is not typed", {.editing = true, .filter = "a"}, {"hello"}, {.editing = true, .filter = "a"},
         Kind::none},
        {"named keys are not typed", {.editing = true, .offset = 5}, {"tab", "up", "left", "alt+a", "delete"},
         {.editing = true}, Kind::none},

        {"the help screen closes on q without quitting", {.showHelp = true}, {"q"}, {}, Kind::none},
        {"the help screen closes on ctrl+c, and a second ctrl+c quits", {.showHelp = true}, {"ctrl+c", "ctrl+c"},
         {}, Kind::quit},
        {"the help screen closes on z without reconnecting", {.showHelp = true}, {"z"}, {}, Kind::none},
        {"closing the help screen leaves the window where it was", {.showHelp = true, .offset = 3}, {"x"},
         {.offset = 3}, Kind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.editing = c.before.editing;
        m.showHelp = c.before.showHelp;
        m.filter = c.before.filter;
        m.offset = c.before.offset;
        m.compress = c.before.compress;
        tui::Cmd cmd;
        for (const auto& k : c.keys) step(m, key(k), cmd);
        EXPECT_EQ(m.editing, c.after.editing);
        EXPECT_EQ(m.showHelp, c.after.showHelp);
        EXPECT_EQ(m.filter, c.after.filter);
        EXPECT_EQ(m.offset, c.after.offset);
        EXPECT_EQ(m.compress, c.after.compress);
        EXPECT_EQ(cmd.kind(), c.cmd);
    }
}

// z reconnects with the set as it is now, not as it was at start.
TEST(Keys, ZConnectsWithTheCurrentChannels) {
    model m = makeModel();
    m.channels = {{"blocks", true}, {"swaps", false}};
    const tui::Msg msg = step(m, key("z")).run();
    const auto* failed = std::any_cast<feed::errMsg>(&msg);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, "no channels selected");
}

}  // namespace
}  // namespace tarnel::monitor
