// The visible list: channel set, noise switch and text filter together.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;

// One stored event as a case writes it. Only the channel, the displayed line and the noise flag
// vary between cases, so everything else of a rendered record is left at its default.
struct Stored {
    std::string channel;
    std::string line;
    bool noisy = false;
};

// Builds a rendered record from a Stored entry without going through Update or rendering. The
// record's remembered match therefore starts at its default, and the filter has to read the line
// afresh.
tarnel::render::rendered record(const Stored& s) {
    tarnel::render::rendered r;
    r.channel = s.channel;
    r.line = s.line;
    r.noisy = s.noisy;
    return r;
}

// Copies the line of each entry of filtered(), in order, so a case compares text rather than
// record addresses. Visible is read here only through size() and operator[].
std::vector<std::string> visibleLines(const model& m) {
    const Visible v = m.filtered();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < v.size(); ++i) lines.push_back(v[i].line);
    return lines;
}

// The five known channel names, all enabled. Blocks is left out on purpose: mix uses it to stand
// for a channel outside the set.
const feed::ChannelSet allFive = feed::parseChannelList("swaps,pools,inbound,mempool,mimir");

// Each case sets the channel set, the noise switch and the filter on a fresh model, stores its
// events directly, and compares the visible lines in stored order. When all five are enabled,
// noise is shown and the filter is empty, every event passes, unknown channels included. Otherwise
// an event needs an enabled entry for its channel, must not be noisy while noise is hidden, and
// must contain the filter as one literal piece. The match ignores case on both sides, also outside
// ASCII, and keeps invalid UTF-8 bytes as raw bytes.
TEST(Filtered, PassesChannelNoiseAndText) {
    struct Case {
        const char* name;
        std::vector<Stored> events;
        feed::ChannelSet channels;
        bool hideNoisyTx;
        std::string filter;
        std::vector<std::string> visible;
    };
    // Four events that reach each branch: two known channels, a noisy event on a known channel,
    // and one on blocks, which lies outside allFive.
    const std::vector<Stored> mix = {
        {"swaps", "swaps line"},
        {"pools", "pools line"},
        {"mimir", "mimir noisy line", true},
        {"blocks", "blocks line"},
    };
    // clang-format off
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
    // clang-format on
    for (const Case& c : cases) {
        // The bytes next to A and Z, lines of 26 letters, and a run of eleven U+023A before XYZ
        // sit on the step boundaries that the case names describe.
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.channels = c.channels;
        m.hideNoisyTx = c.hideNoisyTx;
        m.filter = c.filter;
        // Pushed straight into events, so nothing is counted, trimmed or rendered. Each line is
        // exactly what the case wrote.
        for (const auto& s : c.events) m.events.push_back(record(s));
        EXPECT_EQ(visibleLines(m), c.visible);
    }
}

// The filter matches what the screen shows: with colour on, the stored line
// holds styling sequences, which are neither matched nor in the way.
TEST(Filtered, MatchesTheVisibleTextWithOrWithoutColour) {
    // Each case gives a filter text and whether the single stored swaps update must stay visible
    // under it.
    struct Case {
        const char* name;
        std::string filter;
        bool visible;
    };
    // The event renders as the clock, the padded channel, the padded type and then the payload.
    // With ansi256 each column is wrapped in SGR sequences. Sequence text, such as the colour
    // number, the final m or a digit found only inside a sequence, must match under neither
    // profile. Text that spans two columns must match under both.
    const Case cases[] = {
        {"a colour number is no text", "38;5;110", false},
        {"nor is a sequence's final byte", "m", false},
        {"nor a digit that only a sequence holds", "5", false},
        {"clock and channel meet across their styles", "00 swaps", true},
        {"channel column and type column meet too", "swaps    update", true},
        {"visible text matches", "swaps", true},
        {"in any case", "SwApS", true},
    };
    // Every case runs under both profiles with the same expectation, so the styling can neither
    // add matches nor break matches that cross column borders.
    for (const style::Profile profile : {style::Profile::none, style::Profile::ansi256}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (profile == style::Profile::none ? ", no colour" : ", 256 colours"));
            model m = makeModel();
            m.colours = profile;
            step(m, ev("swaps", "update", R"({"tx_id":"AB"})"));
            m.filter = c.filter;
            // On failure the stored line is printed, so the styled text can be inspected.
            EXPECT_EQ(m.filtered().size(), c.visible ? 1u : 0u) << m.events.back().line;
        }
    }
}

// The visible list as a pass that remembers nothing finds it: the same
// records in a new model, their remembered matches forgotten. By position in
// the stored list.
std::vector<std::size_t> freshPass(const model& m) {
    // Copies the channel set, the noise switch, the filter and every record into a new model.
    // Positions from both passes are offsets into lists with the same records in the same order,
    // so the two can be compared directly.
    model fresh = makeModel();
    fresh.channels = m.channels;
    fresh.hideNoisyTx = m.hideNoisyTx;
    fresh.filter = m.filter;
    for (const auto& e : m.events) {
        fresh.events.push_back(e);
        // Resetting match forces a new read of every line under the current filter. This pass
        // therefore depends only on the present state.
        fresh.events.back().match = {};
    }
    const Visible v = fresh.filtered();
    std::vector<std::size_t> at;
    // Each visible entry is taken to point into the model's own events, so subtracting data()
    // gives its index in the stored list.
    for (std::size_t i = 0; i < v.size(); ++i) at.push_back(static_cast<std::size_t>(&v[i] - fresh.events.data()));
    return at;
}

// The same index list for m itself. It uses whatever matches m's records have already remembered.
std::vector<std::size_t> positions(const model& m) {
    const Visible v = m.filtered();
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < v.size(); ++i) at.push_back(static_cast<std::size_t>(&v[i] - m.events.data()));
    return at;
}

// Lines of every channel, some noisy, some holding "swap" and some "pool".
void takeInAMix(model& m, int from, int count) {
    // i % 5 picks the channel, so any run cycles through swaps, pools, mimir, blocks and mempool.
    // With the filter swap, the candidates are the swaps lines and the mimir keys SWAP<i>. With
    // pool, the candidates are pools and mempool by channel name and blocks by its payload key.
    // Which of them stay visible also depends on the channel set and the noise switch.
    for (int i = from; i < from + count; ++i) {
        switch (i % 5) {
            case 0: step(m, ev("swaps", "update", R"({"tx_id":"T)" + std::to_string(i) + R"("})")); break;
            case 1: step(m, ev("pools", "update", R"({"asset":"BTC.BTC","status":"Staged"})")); break;
            case 2: step(m, ev("mimir", "set", R"({"key":"SWAP)" + std::to_string(i) + R"(","value":1})")); break;
            case 3: step(m, ev("blocks", "new", R"({"pool":)" + std::to_string(i) + "}")); break;
            default: step(m, ev("mempool", "new_tx", R"({"tx":""})")); break;
        }
    }
}

// Each stored line is read once per filter text and the answer kept beside
// it; whatever happens to the filter or the list after that, the visible
// list is what a fresh pass gives.
TEST(Filtered, RememberedMatchesGiveWhatAFreshPassGives) {
    // Each case starts from 100 mixed events filtered on swap and applies one change. The
    // remembered and fresh passes must agree after it. They are compared twice, so a second call,
    // which reads the matches the first call stored, has to agree as well.
    struct Case {
        const char* name;
        std::function<void(model&)> change;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing changed", [](model&) {}},
        {"the filter changed", [](model& m) { m.filter = "pool"; }},
        {"a letter typed, then taken back",
         [](model& m) {
             // The slash key opens filter input. The letters and backspace pass through swaps and
             // return to swap, and enter ends input, so answers remembered for swaps must not
             // stand in for swap.
             step(m, key("/"));
             for (const char* k : {"s", "w", "a", "p", "s", "backspace", "enter"}) step(m, key(k));
         }},
        {"the filter changed and came back",
         [](model& m) {
             // Calling filtered() in between lets every record remember its answer for pool before
             // the text returns to swap.
             m.filter = "pool";
             m.filtered();
             m.filter = "swap";
         }},
        {"the filter emptied, then the same text again",
         [](model& m) {
             // The empty filter may take the unfiltered shortcut; the swap that follows must still
             // be answered correctly afterwards.
             m.filter.clear();
             m.filtered();
             m.filter = "swap";
         }},
        {"a case of its own is a text of its own", [](model& m) { m.filter = "SWAP"; }},
        {"new events after the pass", [](model& m) { takeInAMix(m, 100, 7); }},
        {"the list trimmed by its count", [](model& m) { takeInAMix(m, 100, 1990); }},
        {"the list trimmed by its bytes",
         [](model& m) {
             // Forty payloads of 2 << 20 bytes each, 2097152 bytes, are stored, which is enough
             // for the list to be trimmed by size, as the case name says.
             for (int i = 0; i < 40; ++i) step(m, ev("swaps", "update", std::string(2 << 20, 'S')));
         }},
        {"cleared, then new events",
         [](model& m) {
             // The c key empties the stored list, as the case name says. The new events after it
             // must not pick up answers from records that are gone.
             step(m, key("c"));
             takeInAMix(m, 3, 9);
         }},
        {"an entry replaced in place",
         [](model& m) {
             // Assigning a default record resets its match. A non-matching line is then put where
             // the swaps update T0, a match, used to stand.
             m.events[0] = {};
             m.events[0].channel = "swaps";
             m.events[0].line = "no longer a match";
         }},
        {"entries pushed and erased by hand",
         [](model& m) {
             // Erasing and inserting shift every remaining record's index. The positions still
             // have to agree, so a remembered answer must travel with its record rather than its
             // slot.
             m.events.erase(m.events.begin(), m.events.begin() + 3);
             m.events.push_back(record({"swaps", "a swap put in by hand"}));
             m.events.insert(m.events.begin(), record({"pools", "a pool put in first"}));
         }},
        {"records of a model that asked another text",
         [](model& m) {
             // Records of another model remember their answers for pool. Copying a record copies
             // that field too, so these answers arrive in m while m's filter is swap.
             model other = makeModel();
             takeInAMix(other, 500, 10);
             other.filter = "pool";
             other.filtered();
             for (const auto& e : other.events) m.events.push_back(e);
         }},
        {"a channel shown that was hidden when the lines were asked",
         [](model& m) { m.channels["blocks"] = true; }},
        {"noise shown", [](model& m) { m.hideNoisyTx = false; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        takeInAMix(m, 0, 100);
        m.filter = "swap";
        // Before the change the two passes agree and something is visible, so the agreement
        // checked afterwards is not a vacuous empty equals empty.
        ASSERT_EQ(positions(m), freshPass(m));
        ASSERT_FALSE(positions(m).empty());
        c.change(m);
        EXPECT_EQ(positions(m), freshPass(m));
        // Asked again, now with the matches the first call has remembered.
        EXPECT_EQ(positions(m), freshPass(m)) << "asked again";
    }
}

// Nothing filtered out: the visible list is the stored one, not a copy.
TEST(Filtered, TheShortcutBorrowsTheStoredList) {
    // makeModel enables all five known channels and leaves the filter empty. With noise shown as
    // well, nothing is filtered out, so blocks shows even though it lies outside the set.
    model m = makeModel();
    m.hideNoisyTx = false;
    step(m, ev("swaps", "update"));
    step(m, ev("blocks", "new"));
    const Visible v = m.filtered();
    ASSERT_EQ(v.size(), 2u);
    // Equal addresses show that the entries are the stored records themselves rather than copies.
    EXPECT_EQ(&v[0], &m.events[0]);
    EXPECT_EQ(&v[1], &m.events[1]);
}

}  // namespace
}  // namespace tarnel::monitor
