// Keys: which mode sees a key, typing the filter, the keys that quit or
// reconnect, scrolling and the detail pane's selection, channel focus and
// the switches.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;
using Kind = tui::Cmd::Kind;

// The five model fields the first table sets before its keys and compares after them. A field a
// case leaves out takes the default written here. Because compress defaults to true, a case that
// omits it expects compression to still be offered after its keys.
struct Mode {
    bool editing = false;
    bool showHelp = false;
    std::string filter{};
    // How far the list window sits back from the newest entry. k raises it, j lowers it, and 0 is
    // the newest.
    std::int64_t offset = 0;
    bool compress = true;
};

// Every case starts from a fresh makeModel, overwrites the five Mode fields, feeds its keys in
// order and compares all five fields afterwards. In the typing cases, a typed character, backspace
// and ctrl+c each bring offset back to 0 (4 becomes 0). Esc and enter end typing and also leave
// offset at 0. The help screen takes any key as "close" and does nothing else, so offset 3 stays
// 3.
TEST(Keys, OnlyOneModeSeesAKey) {
    struct Case {
        const char* name;
        Mode before;
        std::vector<std::string> keys;
        Mode after;
        Kind cmd;  // of the last key
    };
    // clang-format off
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
        {"nor a pasted tab or line break, one byte as they are", {.editing = true, .filter = "a"}, {"\t", "\n", "\r"},
         {.editing = true, .filter = "a"}, Kind::none},
        {"named keys are not typed", {.editing = true, .offset = 5}, {"tab", "up", "left", "alt+a", "delete"},
         {.editing = true}, Kind::none},

        {"the help screen closes on q without quitting", {.showHelp = true}, {"q"}, {}, Kind::none},
        {"the help screen closes on ctrl+c, and a second ctrl+c quits", {.showHelp = true}, {"ctrl+c", "ctrl+c"},
         {}, Kind::quit},
        {"the help screen closes on z without reconnecting", {.showHelp = true}, {"z"}, {}, Kind::none},
        {"closing the help screen leaves the window where it was", {.showHelp = true, .offset = 3}, {"x"},
         {.offset = 3}, Kind::none},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Labels any failed expectation with the case name, so a failure can be traced to its row
        // of the table.
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.editing = c.before.editing;
        m.showHelp = c.before.showHelp;
        m.filter = c.before.filter;
        m.offset = c.before.offset;
        m.compress = c.before.compress;
        tui::Cmd cmd;
        // The keys go through step one after another, and the command slot is passed every time. A
        // case such as "z","z" therefore checks the combined state: compress flips twice and ends
        // true again. The kind it compares is the one from the last key.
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
    // run() executes the command the z key produced, right here and synchronously. Its message
    // should be a feed::errMsg, because blocks is on and swaps is off in the set at the moment of
    // the key.
    const tui::Msg msg = step(m, key("z")).run();
    // The pointer form of std::any_cast yields null when the message holds another type.
    // ASSERT_TRUE then ends the test before the null is dereferenced.
    const auto* failed = std::any_cast<feed::errMsg>(&msg);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, "no channels selected");
}

// A mimir payload whose key the noise check flags. The formatter tests expect exactly this key, in
// upper case, to be noisy.
const std::string noisyMimir = R"({"key":"MAXRUNESUPPLY","value":1})";

// The record after `n` stored events the list shows, and `hidden` more that
// the noise switch hides.
model withEvents(int n, int hidden = 0) {
    // The pools events come first and the noisy mimir events after them, so the hidden ones are
    // the newest stored. Every event is stored, and the scrolling test checks events.size() == n +
    // hidden. Only the noise switch decides whether the mimir ones are shown.
    model m = makeModel();
    for (int i = 0; i < n; ++i) step(m, ev("pools", "update"));
    for (int i = 0; i < hidden; ++i) step(m, ev("mimir", "set", noisyMimir));
    return m;
}

// Lets a whole case compare at once. The defaulted operator== gives EXPECT_EQ one equality to
// check, and operator<< below prints both sides readably when they differ.
struct Scroll {
    std::int64_t offset = 0;
    std::int64_t newBelow = 0;
    bool showDetail = false;
    std::int64_t detailIdx = 0;
    std::int64_t detailScroll = 0;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};

std::ostream& operator<<(std::ostream& os, const Scroll& s) {
    return os << "{offset " << s.offset << ", newBelow " << s.newBelow << ", showDetail " << s.showDetail
              << ", detailIdx " << s.detailIdx << ", detailScroll " << s.detailScroll << "}";
}

// offset counts back from the newest visible entry, so with 3 shown it stops at 3 - 1 = 2.
// detailIdx counts from the oldest shown entry, which is 0. With 5 shown, enter and G select 4;
// with none shown, G selects 0 - 1 = -1. j only ever raises the selection up to shown - 1, so 7 in
// a list of 3 stays 7, while k still lowers it to 6. h floors detailScroll at 0, and l has no cap.
TEST(Keys, ScrollingAndTheSelection) {
    struct Case {
        const char* name;
        int shown;  // events in the visible list; two noisy ones are stored besides
        Scroll before;
        std::vector<std::string> keys;
        Scroll after;
    };
    // clang-format off
    const Case cases[] = {
        {"k moves the window back, up to the oldest shown entry", 3, {}, {"k", "k", "k", "k", "k"}, {.offset = 2}},
        {"up is k", 3, {}, {"up", "up"}, {.offset = 2}},
        {"k takes the new count away even when the window cannot move", 1, {.newBelow = 4}, {"k"}, {}},
        {"k on an empty list", 0, {.newBelow = 4}, {"k"}, {}},
        {"j moves the window on and keeps the new count", 5, {.offset = 2, .newBelow = 4}, {"j"},
         {.offset = 1, .newBelow = 4}},
        {"down is j, and stops at the newest entry", 5, {.offset = 1}, {"down", "down"}, {}},
        {"G goes to the newest entry and takes the new count away", 5, {.offset = 3, .newBelow = 2}, {"G"}, {}},
        {"h and l do nothing with the pane closed", 5, {.offset = 1}, {"h", "l", "left", "right"}, {.offset = 1}},

        {"enter opens the pane on the newest entry, text from the top", 5, {.detailIdx = 1, .detailScroll = 3},
         {"enter"}, {.showDetail = true, .detailIdx = 4}},
        {"enter on an empty list opens the pane and keeps the selection", 0, {.detailIdx = 7}, {"enter"},
         {.showDetail = true, .detailIdx = 7}},
        {"enter closes the pane and brings its text back to the top", 5,
         {.showDetail = true, .detailIdx = 2, .detailScroll = 3}, {"enter"}, {.detailIdx = 2}},
        {"esc closes the pane and keeps the text position", 5,
         {.showDetail = true, .detailIdx = 2, .detailScroll = 3}, {"esc"}, {.detailIdx = 2, .detailScroll = 3}},
        {"an open pane leaves the window and the new count alone", 5,
         {.offset = 2, .newBelow = 3, .showDetail = true, .detailIdx = 2},
         {"k", "j", "G", "l"}, {.offset = 2, .newBelow = 3, .showDetail = true, .detailIdx = 4, .detailScroll = 1}},
        {"k selects the older entry and goes back to the top of its text", 5,
         {.showDetail = true, .detailIdx = 3, .detailScroll = 6}, {"k"}, {.showDetail = true, .detailIdx = 2}},
        {"k on the oldest entry does nothing, not even to the text", 5,
         {.showDetail = true, .detailIdx = 0, .detailScroll = 6}, {"up"},
         {.showDetail = true, .detailIdx = 0, .detailScroll = 6}},
        {"j selects the newer entry and keeps the text position", 5,
         {.showDetail = true, .detailIdx = 2, .detailScroll = 6}, {"j"},
         {.showDetail = true, .detailIdx = 3, .detailScroll = 6}},
        {"j stops at the newest entry shown", 5, {.showDetail = true, .detailIdx = 3}, {"down", "down"},
         {.showDetail = true, .detailIdx = 4}},
        {"j does not pull back a selection past the list", 3, {.showDetail = true, .detailIdx = 7}, {"j"},
         {.showDetail = true, .detailIdx = 7}},
        {"k steps down from a selection past the list", 3, {.showDetail = true, .detailIdx = 7}, {"k"},
         {.showDetail = true, .detailIdx = 6}},
        {"G selects the newest entry and keeps the text position", 5,
         {.showDetail = true, .detailIdx = 0, .detailScroll = 2}, {"G"},
         {.showDetail = true, .detailIdx = 4, .detailScroll = 2}},
        {"G on an empty list selects -1", 0, {.showDetail = true, .detailIdx = 3}, {"G"},
         {.showDetail = true, .detailIdx = -1}},
        {"l has no upper bound", 1, {.showDetail = true}, std::vector<std::string>(10, "l"),
         {.showDetail = true, .detailScroll = 10}},
        {"right is l, left is h", 1, {.showDetail = true, .detailScroll = 4}, {"right", "left", "left"},
         {.showDetail = true, .detailScroll = 3}},
        {"h stops at the first line", 1, {.showDetail = true, .detailScroll = 1}, {"h", "h"}, {.showDetail = true}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two hidden noisy events are stored with every list. Every bound has to come from the
        // visible count, not from events.size().
        model m = withEvents(c.shown, 2);
        m.offset = c.before.offset;
        m.newBelow = c.before.newBelow;
        m.showDetail = c.before.showDetail;
        m.detailIdx = c.before.detailIdx;
        m.detailScroll = c.before.detailScroll;
        // step's result should test false for every scroll key, meaning none of these keys starts
        // a command.
        for (const auto& k : c.keys) EXPECT_FALSE(step(m, key(k)));
        EXPECT_EQ((Scroll{m.offset, m.newBelow, m.showDetail, m.detailIdx, m.detailScroll}), c.after);
        // Scrolling and selecting never add or drop stored events, and hidden ones count here too.
        // Only c, a key the table never uses, empties the list.
        EXPECT_EQ(m.events.size(), static_cast<std::size_t>(c.shown + 2)) << "no key but c touches the list";
    }
}

// The bounds come from the list as shown at the moment of the key: a filter
// or the noise switch changes how far k and G go.
TEST(Keys, BoundsFollowTheVisibleList) {
    // Traced: 3 shown and 4 hidden, so ten k presses stop at offset 2. n shows the noisy ones, 7
    // in all, and ten more k presses stop at 6. enter then selects the newest, index 6. After n
    // hides them again, G selects 3 - 1 = 2.
    model m = withEvents(3, 4);
    for (int i = 0; i < 10; ++i) step(m, key("k"));
    EXPECT_EQ(m.offset, 2);
    step(m, key("n"));
    for (int i = 0; i < 10; ++i) step(m, key("k"));
    EXPECT_EQ(m.offset, 6);
    step(m, key("enter"));
    EXPECT_EQ(m.detailIdx, 6);
    step(m, key("n"));
    step(m, key("G"));
    EXPECT_EQ(m.detailIdx, 2);
}

// Every case starts from four pools events, the filter "pool", offset 2, newBelow 3 and the pane
// open on index 1. One shared start shows which of these each key changes and which it leaves
// alone.
TEST(Keys, Switches) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        // Each case checks only the fields its key is meant to change or keep. A key that toggles
        // is judged by the parity of its presses: one p, or three spaces, leave the model paused.
        std::function<void(model&)> expect;
    };
    // clang-format off
    const Case cases[] = {
        {"p pauses and resumes", {"p"}, [](model& m) { EXPECT_TRUE(m.paused); }},
        {"the space bar is p", {" ", " ", " "}, [](model& m) { EXPECT_TRUE(m.paused); }},
        {"n shows noisy events, and hides them again", {"n"}, [](model& m) { EXPECT_FALSE(m.hideNoisyTx); }},
        {"n twice", {"n", "n"}, [](model& m) { EXPECT_TRUE(m.hideNoisyTx); }},
        {"? opens the help screen", {"?"}, [](model& m) { EXPECT_TRUE(m.showHelp); }},
        {"/ starts a new filter and leaves the window where it is", {"/"},
         [](model& m) {
             EXPECT_TRUE(m.editing);
             EXPECT_EQ(m.filter, "");
             // Opening the filter keeps the window where it is. Ending the typing with enter, as
             // in the next case, is what brings offset down to 0.
             EXPECT_EQ(m.offset, 2);
         }},
        {"/ then enter removes the filter", {"/", "enter"},
         [](model& m) {
             EXPECT_FALSE(m.editing);
             EXPECT_EQ(m.filter, "");
             EXPECT_EQ(m.offset, 0);
         }},
        {"c empties the list and brings the window down, and nothing else", {"c"},
         [](model& m) {
             EXPECT_TRUE(m.events.empty());
             EXPECT_EQ(m.offset, 0);
             // c empties the stored list only. newBelow, the pane and the filter keep their
             // values. The running total and the per-channel count still report the four events
             // received.
             EXPECT_EQ(m.newBelow, 3);
             EXPECT_EQ(m.detailIdx, 1);
             EXPECT_TRUE(m.showDetail);
             EXPECT_EQ(m.total, 4);
             EXPECT_EQ(m.perChannel.at("pools"), 4);
             EXPECT_EQ(m.filter, "pool");
         }},
        {"keys with Alt, function keys and tab do nothing", {"alt+p", "f5", "tab", "ctrl+a", "P", "A", "7"},
         [](model& m) {
             // None of these keys is bound outside typing. Neither "7", which is no channel digit,
             // nor ctrl+a, nor the capital A focuses anything or changes the channels.
             EXPECT_FALSE(m.paused);
             EXPECT_TRUE(m.showDetail);
             EXPECT_EQ(m.offset, 2);
             EXPECT_EQ(m.events.size(), 4u);
             EXPECT_FALSE(m.focused);
         }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = withEvents(4);
        m.filter = "pool";
        m.offset = 2;
        m.newBelow = 3;
        m.showDetail = true;
        m.detailIdx = 1;
        for (const auto& k : c.keys) EXPECT_FALSE(step(m, key(k)));
        c.expect(m);
    }
}

TEST(Keys, ChannelFocus) {
    // allFive is the set parsed from the full list of known channels, and none is the same five
    // names, all off. only(name, others) starts from none, turns name on, then applies others. For
    // example, only("pools", {{"blocks", true}}) has pools and blocks on and the other four known
    // names off.
    const feed::ChannelSet allFive = feed::parseChannelList("swaps,pools,inbound,mempool,mimir");
    const feed::ChannelSet none = {
        {"swaps", false}, {"pools", false}, {"inbound", false}, {"mempool", false}, {"mimir", false}};
    const auto only = [&](std::string name, feed::ChannelSet others = {}) {
        feed::ChannelSet set = none;
        set[name] = true;
        for (auto& [k, v] : others) set[k] = v;
        return set;
    };
    struct Case {
        const char* name;
        std::string_view start;  // the -channels list
        std::vector<std::string> keys;
        feed::ChannelSet channels;
        // The set the focus saved, or nullopt when no focus is active. The loop also checks
        // focused against has_value(), so in every case a saved set exists exactly while focus is
        // on.
        std::optional<feed::ChannelSet> saved;
    };
    // clang-format off
    const Case cases[] = {
        {"a digit shows its channel alone and saves the set", "swaps,pools,inbound,mempool,mimir", {"1"},
         only("swaps"), allFive},
        {"each digit picks its channel", "swaps,pools,inbound,mempool,mimir", {"5"}, only("mimir"), allFive},
        {"a channel that is not subscribed can be focused", " swaps , mempool", {"2"}, only("pools"),
         feed::ChannelSet{{"swaps", true}, {"mempool", true}}},
        {"esc brings back exactly the set of the command line", " swaps , mempool", {"2", "esc"},
         feed::ChannelSet{{"swaps", true}, {"mempool", true}}, std::nullopt},
        {"another digit moves the focus and keeps the saved set", "swaps,pools,inbound,mempool,mimir", {"1", "3"},
         only("inbound"), allFive},
        {"esc after a move goes back to the set before the first digit", "swaps,mimir", {"1", "3", "esc"},
         feed::ChannelSet{{"swaps", true}, {"mimir", true}}, std::nullopt},
        {"the focused channel's digit ends the focus", "swaps,mimir", {"4", "4"},
         feed::ChannelSet{{"swaps", true}, {"mimir", true}}, std::nullopt},
        {"a ends the focus", "swaps,mimir", {"4", "1", "a"}, feed::ChannelSet{{"swaps", true}, {"mimir", true}},
         std::nullopt},
        {"names outside the known five stay and are saved", "blocks,swaps", {"2"},
         only("pools", {{"blocks", true}}), feed::ChannelSet{{"blocks", true}, {"swaps", true}}},
        {"and come back with the saved set", "blocks,swaps", {"2", "a"},
         feed::ChannelSet{{"blocks", true}, {"swaps", true}}, std::nullopt},
        {"a with all five on turns all five off", "swaps,pools,inbound,mempool,mimir", {"a"}, none, std::nullopt},
        {"a second a turns all five on", "swaps,pools,inbound,mempool,mimir", {"a", "a"}, allFive, std::nullopt},
        {"a with some off turns all five on, other names untouched", "blocks,mimir", {"a"},
         only("swaps", {{"pools", true}, {"inbound", true}, {"mempool", true}, {"mimir", true}, {"blocks", true}}),
         std::nullopt},
        {"a digit after all went off focuses, and a brings all-off back", "swaps,pools,inbound,mempool,mimir",
         {"a", "3", "a"}, none, std::nullopt},
        {"a digit while typing is a letter of the filter", "swaps,mimir", {"/", "1"},
         feed::ChannelSet{{"swaps", true}, {"mimir", true}}, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its model from its own -channels text. The case with spaces shows that
        // " swaps , mempool" parses to just those two names, trimmed, and only they come back
        // after esc.
        model m = makeModel(c.start);
        for (const auto& k : c.keys) EXPECT_FALSE(step(m, key(k)));
        EXPECT_EQ(m.channels, c.channels);
        EXPECT_EQ(m.prevChannels, c.saved);
        EXPECT_EQ(m.focused, c.saved.has_value());
    }
}

// esc closes the pane first: the focus ends with a second esc.
TEST(Keys, EscClosesThePaneBeforeEndingTheFocus) {
    model m = makeModel("swaps,mimir");
    // 1 focuses swaps, enter opens the pane, and the first esc closes only the pane, so the focus
    // survives it.
    for (const char* k : {"1", "enter", "esc"}) step(m, key(k));
    EXPECT_FALSE(m.showDetail);
    EXPECT_TRUE(m.focused);
    step(m, key("esc"));
    EXPECT_FALSE(m.focused);
    EXPECT_EQ(m.channels, (feed::ChannelSet{{"swaps", true}, {"mimir", true}}));
    // A third esc has no pane to close and no focus to end, so the set stays as it was.
    step(m, key("esc"));  // neither pane nor focus: nothing
    EXPECT_EQ(m.channels, (feed::ChannelSet{{"swaps", true}, {"mimir", true}}));
}

// The focus is also what the next connect subscribes to.
TEST(Keys, ZAfterEveryChannelWentOffHasNothingToSubscribe) {
    model m = makeModel();
    // In a model built with no list, a turns every channel off, so the connect that z starts has
    // an empty set and reports the same error as above.
    step(m, key("a"));
    const tui::Msg msg = step(m, key("z")).run();
    const auto* failed = std::any_cast<feed::errMsg>(&msg);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, "no channels selected");
}

}  // namespace
}  // namespace tarnel::monitor
