// Event intake: what is counted, what is stored, and what a swaps payload
// leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feed/event.hpp"
#include "fixture.hpp"
#include "support/envelope.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;

// A swaps payload with tx_id AB whose last_height token is spliced in unquoted. A case can
// therefore put any token there, valid JSON or not.
std::string swapsHeight(std::string_view height) {
    return R"({"tx_id":"AB","last_height":)" + std::string(height) + "}";
}

// Each case sets paused and offset, feeds its messages, and checks the counts, the height, the
// number stored, newBelow, and that offset is unchanged. Every message counts in total and
// perChannel. Heartbeats are never stored, and while paused nothing is stored at all. Only a swaps
// update or heartbeat whose payload is an object raises lastHeight, and only with an integer
// last_height within int64 and above the current value, which starts at 0. While offset is above
// 0, each stored event adds one to newBelow.
TEST(Intake, CountsStoresAndTakesTheBlockHeight) {
    struct Case {
        const char* name;
        bool paused;
        std::int64_t offset;
        std::vector<feed::eventMsg> msgs;
        std::int64_t total;
        std::map<std::string, std::int64_t, std::less<>> perChannel;
        std::int64_t lastHeight;
        std::size_t stored;
        std::int64_t newBelow;
    };
    // clang-format off
    const Case cases[] = {
        {"a heartbeat is counted and never stored", false, 0,
         {ev("pools", "heartbeat")}, 1, {{"pools", 1}}, 0, 0, 0},
        {"a swaps heartbeat still raises the block height", false, 0,
         {ev("swaps", "heartbeat", swapsHeight("500"))}, 1, {{"swaps", 1}}, 500, 0, 0},
        {"while paused events are counted and the height rises, but nothing is stored", true, 3,
         {ev("swaps", "update", swapsHeight("700")), ev("pools", "update")}, 2, {{"pools", 1}, {"swaps", 1}}, 700, 0, 0},
        {"a lower height after a higher one is ignored", false, 0,
         {ev("swaps", "update", swapsHeight("1000")), ev("swaps", "update", swapsHeight("900"))}, 2,
         {{"swaps", 2}}, 1000, 2, 0},
        {"a height written as a string is not a height", false, 0,
         {ev("swaps", "update", swapsHeight(R"("1200")"))}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"a height with a fraction is not a height", false, 0,
         {ev("swaps", "update", swapsHeight("1200.5"))}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"a height with an exponent is not a height", false, 0,
         {ev("swaps", "update", swapsHeight("12e2"))}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"a height past 64 bits is not a height", false, 0,
         {ev("swaps", "update", swapsHeight("9223372036854775808"))}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"the largest 64-bit height is taken", false, 0,
         {ev("swaps", "update", swapsHeight("9223372036854775807"))}, 1, {{"swaps", 1}},
         9223372036854775807, 1, 0},
        {"a negative height never wins over 0", false, 0,
         {ev("swaps", "update", swapsHeight("-5"))}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"a payload that is not JSON is still counted and stored", false, 0,
         {ev("swaps", "update", R"({"last_height":800)")}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"a mistyped member beside the height spoils nothing", false, 0,
         {ev("swaps", "update", R"({"last_height":800,"count":"x"})")}, 1, {{"swaps", 1}}, 800, 1, 0},
        {"a snapshot's list carries no height", false, 0,
         {ev("swaps", "snapshot", R"([{"last_height":800}])")}, 1, {{"swaps", 1}}, 0, 1, 0},
        {"a height on another channel is never read", false, 0,
         {ev("pools", "update", swapsHeight("800")), ev("Swaps", "update", swapsHeight("801"))}, 2,
         {{"Swaps", 1}, {"pools", 1}}, 0, 2, 0},
        {"unknown and empty channel names are counted and stored", false, 0,
         {ev("blocks", "new"), ev("", "new"), ev("blocks", "new")}, 3, {{"", 1}, {"blocks", 2}}, 0, 3, 0},
        {"while scrolled back every stored event is new below, heartbeats not", false, 2,
         {ev("pools", "update"), ev("pools", "heartbeat"), ev("mimir", "set")}, 3, {{"mimir", 1}, {"pools", 2}},
         0, 2, 2},
        {"an event of a channel not shown still counts as new below", false, 1,
         {ev("blocks", "new")}, 1, {{"blocks", 1}}, 0, 1, 1},
    };
    // clang-format on
    // Each case alone, a message an event, and as the reader hands on events
    // that came together: in one batch, taken in one by one all the same.
    const auto pool = std::make_shared<feed::BatchPool>();
    // Every case runs twice, once message by message and once as a single batch, with identical
    // expectations and no command either way. The pool is shared across all cases, so anything an
    // earlier batch left behind would spoil the counts of a later one.
    for (const bool batched : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (batched ? ", in one batch" : ""));
            model m = makeModel();
            m.paused = c.paused;
            m.offset = c.offset;
            if (batched) {
                // An empty command converts to false; taking in events never asks for follow-up
                // work.
                EXPECT_FALSE(step(m, batchOf(*pool, c.msgs)));
            } else {
                for (const auto& msg : c.msgs) {
                    EXPECT_FALSE(step(m, msg));
                }
            }
            EXPECT_EQ(m.total, c.total);
            EXPECT_EQ(m.perChannel, c.perChannel);
            EXPECT_EQ(m.lastHeight, c.lastHeight);
            EXPECT_EQ(m.events.size(), c.stored);
            EXPECT_EQ(m.newBelow, c.newBelow);
            // New events do not scroll a view that is scrolled back; newBelow counts them instead.
            EXPECT_EQ(m.offset, c.offset);
        }
    }
}

// A feed may name a new channel in every envelope: only so many other names,
// and only short ones, are counted; the known five always are.
TEST(Intake, CountsOnlySoManyOtherChannelNames) {
    // A name of maxChannelName bytes is still counted; one byte more is never entered.
    const std::string longest(maxChannelName, 'n');
    const std::string tooLong = longest + "n";
    struct Case {
        const char* name;
        std::size_t fill;  // other names taken in first, one heartbeat each
        std::vector<std::string> then;
        std::map<std::string, std::int64_t> counted;
        std::vector<std::string> absent;
    };
    // clang-format off
    const Case cases[] = {
        {"the last name under the bound is entered, the next is not", maxOtherChannels - 1, {"last", "beyond"},
         {{"last", 1}}, {"beyond"}},
        {"a name held goes on counting past the bound", maxOtherChannels, {"other0", "other63", "other0"},
         {{"other0", 3}, {"other63", 2}}, {}},
        {"the known five are counted after the bound", maxOtherChannels,
         {"swaps", "pools", "inbound", "mempool", "mimir", "pools"},
         {{"swaps", 1}, {"pools", 2}, {"inbound", 1}, {"mempool", 1}, {"mimir", 1}}, {}},
        {"a name of the longest length is counted, one a byte longer never", 0, {longest, tooLong, longest},
         {{longest, 2}}, {tooLong}},
        {"a name too long is not entered even with room left", 1, {tooLong}, {{"other0", 1}}, {tooLong}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        // Takes in fill names, other0, other1 and so on, each with one heartbeat, so perChannel
        // already holds that many other names before the case's own.
        for (std::size_t i = 0; i < c.fill; ++i) step(m, ev("other" + std::to_string(i), "heartbeat"));
        for (const auto& name : c.then) step(m, ev(name, "heartbeat"));
        // Total counts every envelope, whether its name is counted by channel or not.
        EXPECT_EQ(m.total, static_cast<std::int64_t>(c.fill + c.then.size())) << "every envelope counts";
        for (const auto& [name, count] : c.counted) {
            const auto it = m.perChannel.find(name);
            ASSERT_NE(it, m.perChannel.end()) << name;
            EXPECT_EQ(it->second, count) << name;
        }
        // Only the first 20 bytes of a name are printed, since tooLong runs to more than
        // maxChannelName bytes.
        for (const auto& name : c.absent) EXPECT_FALSE(m.perChannel.contains(name)) << name.substr(0, 20);
        // Counts the entries of perChannel that are not in knownChannels. Each comparison adds 0
        // or 1, and the sum must stay within the bound whatever the case.
        std::size_t others = 0;
        for (const auto& [name, count] : m.perChannel) {
            others +=
                std::find(feed::knownChannels.begin(), feed::knownChannels.end(), name) == feed::knownChannels.end();
        }
        EXPECT_LE(others, maxOtherChannels);
    }
}

// Not counted by name is all it means: the event is stored and shown as any.
TEST(Intake, AnEventOfANameNotCountedIsStillStored) {
    // Once every other slot is taken, blocks gets no perChannel entry, yet total includes it and
    // the event is stored. With noise shown and the filter empty, filtered() shows it.
    model m = makeModel();
    m.hideNoisyTx = false;
    for (std::size_t i = 0; i < maxOtherChannels; ++i) step(m, ev("other" + std::to_string(i), "heartbeat"));
    step(m, ev("blocks", "new", "{}"));
    EXPECT_FALSE(m.perChannel.contains("blocks"));
    EXPECT_EQ(m.total, static_cast<std::int64_t>(maxOtherChannels) + 1);
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.filtered()[0].channel, "blocks");
}

// The record keeps the channel, the type, the raw payload and the fixed wall clock's time. Without
// colour the line is the time as HH:MM:SS, the channel padded to eight columns, the type padded to
// nine, and then the payload, each separated by one blank.
TEST(Intake, StoresTheRenderedEventWithItsPayload) {
    model m = makeModel();
    step(m, ev("blocks", "new", R"({"height":7})"));
    ASSERT_EQ(m.events.size(), 1u);
    const auto& r = m.events.back();
    EXPECT_EQ(r.channel, "blocks");
    EXPECT_EQ(r.typ, "new");
    EXPECT_EQ(r.raw, R"({"height":7})");
    EXPECT_EQ(r.ts, wallNow);
    EXPECT_EQ(r.line, R"(12:00:00 blocks   new       {"height":7})");
}

// The reader hands the loop the payload's scan with the event; a message
// made without one is scanned in the loop. Either way the same is counted,
// remembered and stored.
TEST(Intake, TheReadersScanTakesTheSameRoadAsAScanOfItsOwn) {
    // A swaps snapshot pairing AB, an update of AB with height 77, a pools update, and mimir with
    // empty data and with no data at all. Then comes an array payload with blanks inside, and a
    // swaps heartbeat carrying height 80.
    const std::vector<std::string> messages = {
        R"({"channel":"swaps","type":"snapshot","data":[{"tx_id":"AB","source_asset":"BTC.BTC","target_asset":"ETH.ETH"}]})",
        R"({"channel":"swaps","type":"update","data":{"tx_id":"AB","last_height":77,"count":1,"quantity":2}})",
        R"({"channel":"pools","type":"update","data":{"asset":"BTC.BTC","balance_rune":"1"}})",
        R"({"channel":"mimir","type":"set","data":{}})",
        R"({"channel":"mimir","type":"set"})",
        R"({"channel":"blocks","type":"new","data": [1, "x"] })",
        R"({"channel":"swaps","type":"heartbeat","data":{"last_height":80}})",
    };
    // The model scanned takes the reader's decoded event with its scan. The model plain takes a
    // message built from the envelope's text and scans it inside the loop. The model batched takes
    // all seven decoded events in one batch.
    model scanned = makeModel(), plain = makeModel(), batched = makeModel();
    const auto pool = std::make_shared<feed::BatchPool>();
    feed::eventBatchMsg batch = pool->take();
    feed::event v;
    for (const std::string& message : messages) {
        // The same v is decoded into for every message and handed on both ways before the next
        // decode.
        ASSERT_TRUE(feed::decodeEvent(message, v)) << message;
        step(scanned, feed::eventMsgOf(v));
        batch.add(v);
        const auto e = tarnel::feed::testing::decodeEnvelope(message);
        step(plain, ev(e->Channel, e->Type, e->Data));
    }
    // The same envelopes as the reader hands them on when they come together.
    step(batched, std::move(batch));
    // The three ways in must store the same number of records, and the same line and raw payload
    // record by record.
    ASSERT_EQ(scanned.events.size(), plain.events.size());
    ASSERT_EQ(batched.events.size(), plain.events.size());
    for (std::size_t i = 0; i < plain.events.size(); ++i) {
        EXPECT_EQ(scanned.events[i].line, plain.events[i].line);
        EXPECT_EQ(scanned.events[i].raw, plain.events[i].raw);
        EXPECT_EQ(batched.events[i].line, plain.events[i].line);
        EXPECT_EQ(batched.events[i].raw, plain.events[i].raw);
    }
    // 80 comes from the heartbeat, above the update's 77, so a heartbeat raises the height even
    // though it is never stored.
    EXPECT_EQ(batched.lastHeight, 80);
    EXPECT_EQ(batched.total, plain.total);
    // events[1] is the AB update. Its line names BTC -> ETH only because the snapshot stored
    // before it left the pair in memory.
    EXPECT_NE(scanned.events[1].line.find("BTC -> ETH"), std::string::npos) << scanned.events[1].line;
    EXPECT_EQ(scanned.lastHeight, 80);
    EXPECT_EQ(plain.lastHeight, 80);
    EXPECT_EQ(scanned.total, plain.total);
}

// Under ansi256 the time, the channel and the type are each wrapped in their own colour sequence
// and a reset, with the padding inside the reset. The payload stays plain.
TEST(Intake, LinesTakeTheRecordsColourProfile) {
    model m = makeModel();
    m.colours = style::Profile::ansi256;
    step(m, ev("blocks", "new", "x"));
    EXPECT_EQ(m.events.back().line,
              "\x1b[38;5;243m12:00:00\x1b[0m \x1b[38;5;245mblocks  \x1b[0m \x1b[38;5;151mnew      \x1b[0m x");
}

// No trim happens at exactly 2000 records; the 2001st drops the oldest 500, leaving 1501. Adding
// 499 more brings the list back to 2000, and the next event drops raw 500 to 999. Total keeps
// counting all 2501.
TEST(Intake, TheEventAfterTwoThousandDropsTheOldestFiveHundred) {
    model m = makeModel();
    for (int i = 0; i < 2000; ++i) step(m, ev("blocks", "new", std::to_string(i)));
    ASSERT_EQ(m.events.size(), 2000u);
    EXPECT_EQ(m.events.front().raw, "0");

    step(m, ev("blocks", "new", "2000"));
    ASSERT_EQ(m.events.size(), 1501u);
    EXPECT_EQ(m.events.front().raw, "500");
    EXPECT_EQ(m.events.back().raw, "2000");

    // The next trim comes only when the list passes 2000 again.
    for (int i = 2001; i < 2500; ++i) step(m, ev("blocks", "new", std::to_string(i)));
    EXPECT_EQ(m.events.size(), 2000u);
    step(m, ev("blocks", "new", "2500"));
    EXPECT_EQ(m.events.size(), 1501u);
    EXPECT_EQ(m.events.front().raw, "1000");
    EXPECT_EQ(m.total, 2501);
}

// offset and detailIdx are plain indexes that the trim leaves alone, so afterwards they name
// whatever record now stands there. newBelow reaches 2001 because offset stayed above 0 for every
// stored event.
TEST(Intake, TrimNeitherMovesTheWindowNorTheSelection) {
    model m = makeModel();
    m.hideNoisyTx = false;
    m.offset = 4;
    m.detailIdx = 0;
    m.showDetail = true;
    for (int i = 0; i <= 2000; ++i) step(m, ev("blocks", "new", std::to_string(i)));
    EXPECT_EQ(m.offset, 4);
    EXPECT_EQ(m.detailIdx, 0);
    EXPECT_EQ(m.newBelow, 2001);
    // The selection now names what stands first after the trim.
    EXPECT_EQ(m.filtered()[0].raw, "500");
}

// Four swaps: AAA is complete, one has an empty tx_id, CCC has an empty source, and DDD has an
// empty target.
const std::string snapshot = R"([{"tx_id":"AAA","source_asset":"BTC.BTC","target_asset":"ETH.ETH"},)"
                             R"({"tx_id":"","source_asset":"BTC.BTC","target_asset":"ETH.ETH"},)"
                             R"({"tx_id":"CCC","source_asset":"","target_asset":"ETH.ETH"},)"
                             R"({"tx_id":"DDD","source_asset":"BTC.BTC","target_asset":""}])";

// Only a snapshot on the exact channel swaps records pairs, and only for entries with a non-empty
// id and source. DDD shows that an empty target is still recorded. The memory fills even while
// paused, though a paused snapshot itself is not stored.
TEST(Intake, SwapsSnapshotsFillThePairMemory) {
    struct Case {
        const char* name;
        std::string channel;
        bool paused;
        std::vector<std::string> remembered;
        std::vector<std::string> forgotten;
    };
    const Case cases[] = {
        {"a swaps snapshot records swaps with an id and a source", "swaps", false, {"AAA", "DDD"}, {"CCC"}},
        {"a swaps snapshot fills the memory while paused", "swaps", true, {"AAA", "DDD"}, {"CCC"}},
        {"a snapshot on another channel records nothing", "pools", false, {}, {"AAA", "DDD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.paused = c.paused;
        step(m, ev(c.channel, "snapshot", snapshot));
        for (const auto& id : c.remembered) EXPECT_TRUE(m.road.swapPairs.get(id)) << id;
        for (const auto& id : c.forgotten) EXPECT_FALSE(m.road.swapPairs.get(id)) << id;
        EXPECT_EQ(m.events.size(), c.paused ? 0u : 1u);
    }
}

// A pair learned while paused still names a later swap once intake stores again, and the key press
// in between leaves the memory as it was.
TEST(Intake, APairTakenWhilePausedNamesALaterSwap) {
    model m = makeModel();
    m.paused = true;
    step(m, ev("swaps", "snapshot", snapshot));
    step(m, tui::KeyMsg{"x"});
    m.paused = false;
    step(m, ev("swaps", "update", R"({"tx_id":"AAA","count":1,"quantity":2})"));
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_NE(m.events.back().line.find("BTC -> ETH"), std::string::npos) << m.events.back().line;
}

// A resize stores the columns and rows, asks for no command, and leaves the scroll offset at 3.
TEST(Intake, WindowSizeTakesColumnsAndRowsOnly) {
    model m = makeModel();
    m.offset = 3;
    EXPECT_FALSE(step(m, tui::WindowSizeMsg{160, 50}));
    EXPECT_EQ(m.width, 160);
    EXPECT_EQ(m.height, 50);
    EXPECT_EQ(m.offset, 3);
}

TEST(Intake, OtherMessagesChangeNothing) {
    // A decoded event that did not come as the reader's message is not one
    // to take in.
    static const std::string message = R"({"channel":"swaps","type":"new","data":{}})";
    feed::event bare;
    ASSERT_TRUE(feed::decodeEvent(message, bare));
    // An empty Msg, an int, a string and a bare decoded event are each ignored: nothing is
    // counted, stored or set as an error, and no command comes back. A decoded event has to arrive
    // as the reader's message to be taken in.
    const tui::Msg others[] = {tui::Msg{}, tui::Msg{42}, tui::Msg{std::string("swaps")}, tui::Msg{bare}};
    for (const auto& msg : others) {
        model m = makeModel();
        EXPECT_FALSE(step(m, msg));
        EXPECT_EQ(m.total, 0);
        EXPECT_TRUE(m.events.empty());
        EXPECT_FALSE(m.err);
    }
}

}  // namespace
}  // namespace tarnel::monitor
