// The visible list: channel set, noise switch and text filter together.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;

struct Stored {
    std::string channel;
    std::string line;
    bool noisy = false;
};

tarnel::render::rendered record(const Stored& s) {
    tarnel::render::rendered r;
    r.channel = s.channel;
    r.line = s.line;
    r.noisy = s.noisy;
    return r;
}

std::vector<std::string> visibleLines(const model& m) {
    const Visible v = m.filtered();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < v.size(); ++i) lines.push_back(v[i].line);
    return lines;
}

const feed::ChannelSet allFive = feed::parseChannelList("swaps,pools,inbound,mempool,mimir");

TEST(Filtered, PassesChannelNoiseAndText) {
    struct Case {
        const char* name;
        std::vector<Stored> events;
        feed::ChannelSet channels;
        bool hideNoisyTx;
        std::string filter;
        std::vector<std::string> visible;
    };
    const std::vector<Stored> mix = {
        {"swaps", "swaps line"},
        {"pools", "pools line"},
        {"mimir", "mimir noisy line", true},
        {"blocks", "blocks line"},
    };
    const Case cases[] = {
        {"nothing stored, nothing filtered", {}, allFive, false, "", {}},
        {"nothing stored, filtered", {}, allFive, true, "x", {}},
        {"with nothing filtered out every stored event shows, unknown channels too", mix, allFive, false, "",
         {"swaps line", "pools line", "mimir noisy line", "blocks line"}},
        {"hiding noise also hides channels outside the set", mix, allFive, true, "",
         {"swaps line", "pools line"}},
        {"a channel without an entry is disabled", mix, feed::parseChannelList("swaps,mempool"), false, "",
         {"swaps line"}},
        {"a channel set to disabled is hidden", mix, {{"swaps", false}, {"pools", true}, {"inbound", true},
                                                      {"mempool", true}, {"mimir", true}},
         false, "", {"pools line", "mimir noisy line"}},
        {"every channel disabled", mix, {{"swaps", false}, {"pools", false}, {"inbound", false},
                                         {"mempool", false}, {"mimir", false}},
         false, "", {}},
        {"an unknown channel enabled by name shows", mix, {{"blocks", true}}, false, "", {"blocks line"}},
        {"a noisy event that matches the filter stays hidden", mix, allFive, true, "noisy", {}},
        {"a noisy event shows once noise is not hidden", mix, allFive, false, "noisy", {"mimir noisy line"}},

        {"the filter ignores letter case on the line's side",
         {{"swaps", "SWAP"}, {"swaps", "Swap"}, {"swaps", "sWaP!"}, {"swaps", "swa p"}}, allFive, false, "swap",
         {"SWAP", "Swap", "sWaP!"}},
        {"the filter ignores letter case on its own side", {{"swaps", "a swap"}}, allFive, false, "SwAp",
         {"a swap"}},
        {"a filter with a blank is one literal piece",
         {{"swaps", "BTC -> ETH"}, {"swaps", "BTC  -> ETH"}, {"swaps", "BTC->ETH"}}, allFive, false, "c -",
         {"BTC -> ETH"}},
        {"the bytes next to A and Z are not lowered in the line",
         {{"swaps", "@@@@[[[[@["}, {"swaps", "````{{{{`{"}}, allFive, false, "`{", {"````{{{{`{"}},
        {"the bytes next to A and Z are not lowered in the filter",
         {{"swaps", "@@@@[[[[@["}, {"swaps", "````{{{{`{"}}, allFive, false, "@[", {"@@@@[[[[@["}},
        {"eight bytes at a time and the bytes after them",
         {{"swaps", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, {"swaps", "abcdefghijklmnopqrstuvwxyz"}}, allFive, false,
         "hijklmnopqrstuvwxyz", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"}},
        {"A and Z are lowered eight at a time and one by one",
         {{"swaps", "ZZZZAAAAZA"}, {"swaps", "zzzzaaaaza"}}, allFive, false, "zzzzaaaaza",
         {"ZZZZAAAAZA", "zzzzaaaaza"}},
        {"upper-case letters outside ASCII are lowered too",
         {{"swaps", "ÉCLAIR"}, {"swaps", "éclair"}, {"swaps", "ÀB"}}, allFive, false, "éclair",
         {"ÉCLAIR", "éclair"}},
        {"a kelvin sign lowers to k and a dotted capital I to i",
         {{"swaps", "\u212A"}, {"swaps", "\u0130"}, {"swaps", "K"}}, allFive, false, "k", {"\u212A", "K"}},
        {"a character whose lower case is longer",
         {{"swaps", "\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023AXYZ"}}, allFive, false,
         "\u2C65xyz", {"\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023A\u023AXYZ"}},
        {"bytes that are not UTF-8 keep the letters after them",
         {{"swaps", "\xE2X\xFFY"}, {"swaps", "\xC3"}}, allFive, false, "x\xffy", {"\xE2X\xFFY"}},
        {"the order of the stored list is kept",
         {{"mimir", "3 match"}, {"swaps", "1 match"}, {"pools", "2 other"}, {"swaps", "0 match"}}, allFive, true,
         "match", {"3 match", "1 match", "0 match"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.channels = c.channels;
        m.hideNoisyTx = c.hideNoisyTx;
        m.filter = c.filter;
        for (const auto& s : c.events) m.events.push_back(record(s));
        EXPECT_EQ(visibleLines(m), c.visible);
    }
}

// The filter matches what the screen shows: with colour on, the stored line
// holds styling sequences, which are neither matched nor in the way.
TEST(Filtered, MatchesTheVisibleTextWithOrWithoutColour) {
    struct Case {
        const char* name;
        std::string filter;
        bool visible;
    };
    const Case cases[] = {
        {"a colour number is no text", "38;5;110", false},
        {"nor is a sequence's final byte", "m", false},
        {"nor a digit that only a sequence holds", "5", false},
        {"clock and channel meet across their styles", "00 swaps", true},
        {"channel column and type column meet too", "swaps    update", true},
        {"visible text matches", "swaps", true},
        {"in any case", "SwApS", true},
    };
    for (const style::Profile profile : {style::Profile::none, style::Profile::ansi256}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (profile == style::Profile::none ? ", no colour" : ", 256 colours"));
            model m = makeModel();
            m.colours = profile;
            step(m, ev("swaps", "update", R"({"tx_id":"AB"})"));
            m.filter = c.filter;
            EXPECT_EQ(m.filtered().size(), c.visible ? 1u : 0u) << m.events.back().line;
        }
    }
}

// Nothing filtered out: the visible list is the stored one, not a copy.
TEST(Filtered, TheShortcutBorrowsTheStoredList) {
    model m = makeModel();
    m.hideNoisyTx = false;
    step(m, ev("swaps", "update"));
    step(m, ev("blocks", "new"));
    const Visible v = m.filtered();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(&v[0], &m.events[0]);
    EXPECT_EQ(&v[1], &m.events[1]);
}

}  // namespace
}  // namespace tarnel::monitor
