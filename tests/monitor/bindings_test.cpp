// The table of bindings holds together: every name it binds is bound once
// and reaches its binding's action through Update, the names are all the
// keys normal mode knows, and every help row and hint piece stands for
// bindings of the table.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "monitor/bindings.hpp"
#include "monitor/focus.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;

std::vector<std::string> boundNames() {
    std::vector<std::string> names;
    for (const Binding& b : normalBindings()) {
        for (const std::string_view k : b.keys) names.emplace_back(k);
    }
    return names;
}

// Each of the keys normal mode knows is bound, and once.
TEST(Bindings, EveryNormalKeyIsBoundOnce) {
    const std::vector<std::string> names = boundNames();
    const std::set<std::string> once(names.begin(), names.end());
    EXPECT_EQ(once.size(), names.size());
    const std::set<std::string> normalKeys = {"q",  "ctrl+c", "?",    "/", "p", " ",    "n",   "z",     "c",
                                              "1",  "2",      "3",    "4", "5", "a",    "esc", "enter", "k",
                                              "up", "j",      "down", "G", "h", "left", "l",   "right"};
    EXPECT_EQ(once, normalKeys);
    for (const std::string& name : names) {
        const Binding* b = findBinding(name);
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->keys.contains(name)) << name;
    }
    for (const char* name : {"", "Q", "tab", "alt+q", "0", "6", "x", "g", "space", "ctrl+a"}) {
        EXPECT_FALSE(findBinding(name)) << name;
    }
}

// What a key changes, of what the user can see or the next connect uses.
struct Seen {
    bool editing;
    std::string filter;
    std::int64_t offset;
    bool showHelp;
    feed::ChannelSet channels;
    std::optional<feed::ChannelSet> prevChannels;
    bool focused;
    bool showDetail;
    std::int64_t detailIdx;
    std::int64_t detailScroll;
    std::int64_t newBelow;
    bool paused;
    bool hideNoisyTx;
    bool compress;
    std::size_t events;
    feed::ConnectId currentConnect;
    tui::Cmd::Kind cmd;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    os << "{editing " << s.editing << ", filter \"" << s.filter << "\", offset " << s.offset << ", showHelp "
       << s.showHelp << ", channels";
    for (const auto& [name, on] : s.channels) os << ' ' << name << '=' << on;
    return os << ", saved " << s.prevChannels.has_value() << ", focused " << s.focused << ", showDetail "
              << s.showDetail << ", detailIdx " << s.detailIdx << ", detailScroll " << s.detailScroll << ", newBelow "
              << s.newBelow << ", paused " << s.paused << ", hideNoisyTx " << s.hideNoisyTx << ", compress "
              << s.compress << ", events " << s.events << ", connect " << s.currentConnect << ", cmd "
              << static_cast<int>(s.cmd) << "}";
}

Seen seen(const model& m, const tui::Cmd& cmd) {
    return {m.editing,     m.filter,     m.offset,        m.showHelp,       m.channels, m.prevChannels,
            m.focused,     m.showDetail, m.detailIdx,     m.detailScroll,   m.newBelow, m.paused,
            m.hideNoisyTx, m.compress,   m.events.size(), m.currentConnect, cmd.kind()};
}

// Records in which every binding does something: the pane closed with the
// window scrolled back, the pane open partway into a text, and a focus.
model inState(int state) {
    model m = makeModel("swaps,pools,mimir");
    for (int i = 0; i < 5; ++i) step(m, ev("pools", "update"));
    m.filter = "pool";
    m.offset = 2;
    m.newBelow = 3;
    m.detailIdx = 2;
    m.detailScroll = 2;
    if (state == 1) m.showDetail = true;
    if (state == 2) focusChannel(m, "pools");
    return m;
}
constexpr int states = 3;

// The action called by hand and the key handed to Update leave the same
// record, and in some state the action changes something: so the key
// reached that action and no other.
TEST(Bindings, EveryNameReachesItsActionThroughUpdate) {
    for (const Binding& b : normalBindings()) {
        for (const std::string_view k : b.keys) {
            SCOPED_TRACE("key \"" + std::string(k) + "\"");
            bool changes = false;
            for (int state = 0; state < states; ++state) {
                SCOPED_TRACE("state " + std::to_string(state));
                model byHand = inState(state), byKey = inState(state);
                const Seen before = seen(byHand, {});
                const tui::Cmd direct = b.action(byHand, k);
                const tui::Cmd dispatched = step(byKey, key(std::string(k)));
                EXPECT_EQ(seen(byKey, dispatched), seen(byHand, direct));
                changes = changes || seen(byHand, direct) != before;
            }
            EXPECT_TRUE(changes) << "the action does nothing in any state, so the test shows nothing";
        }
    }
}

// A row with keys and words for each binding in a section, none for the
// others; a hint piece shows only keys that are bound, each once.
TEST(Bindings, HelpRowsAndHintPiecesStandForBindings) {
    for (const Binding& b : normalBindings()) {
        SCOPED_TRACE("binding of \"" + std::string(*b.keys.begin()) + "\"");
        if (b.help.section == Section::none) {
            EXPECT_TRUE(b.help.keys.empty());
            EXPECT_TRUE(b.help.does.empty());
        } else {
            EXPECT_FALSE(b.help.keys.empty());
            EXPECT_FALSE(b.help.does.empty());
        }
    }
    std::set<std::string_view> shown;
    for (const HintPiece& piece : keyHint()) {
        EXPECT_FALSE(piece.word.empty());
        for (const std::string_view k : piece.keys) {
            EXPECT_TRUE(findBinding(k)) << "the hint shows \"" << k << "\", which no binding names";
            EXPECT_TRUE(shown.insert(k).second) << "the hint shows \"" << k << "\" twice";
        }
    }
}

}  // namespace
}  // namespace tarnel::monitor
