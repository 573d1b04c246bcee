/*
 * Tests the simulated network, either directly through Network or through play(), which records
 * each envelope together with the channel index, clock and height right after it. The tests check
 * that a seed fixes the whole run, also across moves. They check when events, blocks and heartbeat
 * rounds fall, how events split among channels, how large the swap book in snapshots grows, that
 * rare states appear and clear during a long run, and that a warmed-up network allocates nothing
 * per event. Each test plays its own seed, so every statistical bound is checked against one fixed
 * stream.
 */
#include "tarnel-sim/network/network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "feed/channels.hpp"
#include "lib/json/value.hpp"
#include "play.hpp"
#include "support/allocations.hpp"
#include "support/envelope.hpp"
#include "support/text.hpp"

namespace tarnel::sim::network {
namespace {

using testing::members;
using testing::play;
using testing::text;

TEST(NetworkSeed, TheSameSeedPlaysTheSameNetworkAndAnotherSeedAnotherOne) {
    // Two plays of seed 42 must agree event for event, and seed 43 is the contrast that must
    // differ.
    const auto a = play(42, 3000), b = play(42, 3000), c = play(43, 3000);
    EXPECT_EQ(a.snapshot, b.snapshot);
    EXPECT_EQ(a.startHeight, b.startHeight);
    // Both plays ran 3000 events, so indexing b with a's count stays in range.
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        ASSERT_EQ(a.steps[i].envelope, b.steps[i].envelope) << "event " << i;
        ASSERT_EQ(a.steps[i].clock, b.steps[i].clock) << "event " << i;
        ASSERT_EQ(a.steps[i].height, b.steps[i].height) << "event " << i;
    }

    EXPECT_NE(a.snapshot, c.snapshot);
    EXPECT_NE(a.startHeight, c.startHeight);
    // Counts envelopes that are identical at the same position among the first hundred. Fewer than
    // five are allowed, so the two seeds must diverge from the start and not share a common
    // opening.
    std::size_t same = 0;
    for (std::size_t i = 0; i < 100; ++i) same += a.steps[i].envelope == c.steps[i].envelope;
    EXPECT_LT(same, 5u) << "the first hundred events of seeds 42 and 43 are mostly alike";
}

TEST(NetworkSeed, AMovedNetworkGoesOnWhereItWas) {
    Network a(7), b(7);
    std::string x, y;
    // Both networks advance 500 events in lockstep before a is moved, so the moved state must
    // carry on from event 500.
    for (int i = 0; i < 500; ++i) a.next(x), b.next(y);
    // Move construction and then move assignment onto a network built with another seed: the
    // assignment must replace all of seed 99's state.
    Network moved(std::move(a));
    Network assigned(99);
    assigned = std::move(moved);
    for (int i = 0; i < 500; ++i) {
        assigned.next(x);
        b.next(y);
        ASSERT_EQ(x, y) << "event " << i;
    }
    // Snapshots are compared as well, so the swap book must travel with the move, not only the
    // event stream.
    assigned.snapshot(x);
    b.snapshot(y);
    EXPECT_EQ(x, y);
}

TEST(NetworkClock, EventsComeTwentyASecondAndBlocksEverySixSeconds) {
    const auto p = play(1, 20000);
    // The start height must fall in [19,000,000, 20,000,000).
    EXPECT_GE(p.startHeight, 19'000'000);
    EXPECT_LT(p.startHeight, 20'000'000);

    double last = 0;
    std::size_t regular = 0;
    for (const auto& s : p.steps) {
        ASSERT_GE(s.clock, last);
        last = s.clock;
        // Height follows from the clock alone, one block per six seconds after startHeight. For
        // example, clock 13.2 gives startHeight + 2.
        ASSERT_EQ(s.height, p.startHeight + static_cast<std::int64_t>(std::floor(s.clock / 6))) << s.clock;
        // Heartbeats come on their own ten-second schedule, so only the other events count toward
        // the 50 ms mean gap.
        regular += s.envelope.find(R"("type":"heartbeat")") == std::string::npos;
    }
    // 20000 events at 50 ms apart on average: about 1000 seconds.
    const double meanGap = p.steps.back().clock / static_cast<double>(regular);
    // The tolerance is 5% of the expected 0.05 s gap.
    EXPECT_NEAR(meanGap, 0.05, 0.0025);
}

TEST(NetworkClock, EveryTenSecondsEachChannelBeatsWithTheHeight) {
    const auto p = play(2, 6000);
    std::vector<double> beats;  // the clock of each round of five
    // Counts the heartbeats seen so far, so inRound % 5 is the position within the current round.
    std::size_t inRound = 0;
    for (const auto& s : p.steps) {
        const auto e = tarnel::feed::testing::decodeEnvelope(s.envelope);
        ASSERT_TRUE(e);
        if (e->Type != "heartbeat") {
            // A regular event is allowed only between rounds, so the five heartbeats of a round
            // must come back to back.
            ASSERT_EQ(inRound % 5, 0u) << "a heartbeat round broken by " << s.envelope;
            continue;
        }
        // Within a round the channels come in knownChannels order, and next() must return that
        // same index.
        EXPECT_EQ(e->Channel, feed::knownChannels[inRound % 5]) << s.envelope;
        EXPECT_EQ(s.channel, inRound % 5);
        const auto m = members(e->Data);
        EXPECT_EQ(text(m, "last_height"), std::to_string(s.height)) << s.envelope;
        // The first beat of a round sets its clock, and the other four must carry exactly that
        // clock.
        if (inRound % 5 == 0) beats.push_back(s.clock);
        EXPECT_EQ(s.clock, beats.back());
        ++inRound;
    }
    ASSERT_GE(beats.size(), 25u);
    // Round i (counting from 0) falls at 10·(i+1) seconds, so there is no beat at clock 0. 6000
    // events last about 300 s, which gives about 30 rounds, and at least 25 are required.
    for (std::size_t i = 0; i < beats.size(); ++i) EXPECT_DOUBLE_EQ(beats[i], 10.0 * static_cast<double>(i + 1));
}

TEST(NetworkMix, ChannelsShareTheEventsAsTheLiveNetworkDoes) {
    const auto p = play(3, 20000);
    // Indexed by the value next() returns, so slots follow knownChannels order, and the messages
    // below name them in that order.
    std::array<double, 5> share{};
    double regular = 0;
    for (const auto& s : p.steps) {
        if (s.envelope.find(R"("type":"heartbeat")") != std::string::npos) continue;
        share[s.channel] += 1;
        regular += 1;
    }
    // Divided by the regular count only, so the five shares sum to 1 and each must lie within two
    // points of its target.
    for (auto& v : share) v /= regular;
    EXPECT_NEAR(share[0], 0.35, 0.02) << "swaps";
    EXPECT_NEAR(share[1], 0.15, 0.02) << "pools";
    EXPECT_NEAR(share[2], 0.10, 0.02) << "inbound";
    EXPECT_NEAR(share[3], 0.30, 0.02) << "mempool";
    EXPECT_NEAR(share[4], 0.10, 0.02) << "mimir";
}

// The number of swaps a snapshot envelope lists.
std::size_t swapsIn(const std::string& snapshot) {
    // An envelope that fails to decode, or whose data is not a JSON array, yields 0, so a broken
    // snapshot fails the lower bounds instead of throwing.
    const auto e = tarnel::feed::testing::decodeEnvelope(snapshot);
    const auto doc = e ? json::parse(e->Data) : std::nullopt;
    if (!doc || doc->kind != json::Kind::array) return 0;
    json::Elements el(*doc);
    json::Value v;
    std::size_t n = 0;
    while (el.next(v)) ++n;
    return n;
}

TEST(NetworkSwaps, TheBookOpensWithSwapsUnderWayAndStaysWithinTens) {
    Network net(4);
    std::string out;
    net.snapshot(out);
    // A fresh network's snapshot must already list between 8 and 12 swaps.
    EXPECT_GE(swapsIn(out), 8u);
    EXPECT_LE(swapsIn(out), 12u);
    std::size_t least = 1000, most = 0, sum = 0, samples = 0;
    for (int i = 0; i < 60000; ++i) {
        net.next(out);
        // Takes every 50th of the 60000 events, which gives 1200 snapshots. The book must never
        // empty, never pass 60, and average between 10 and 45. Each snapshot overwrites out, which
        // next() refills anyway.
        if (i % 50 != 0) continue;
        net.snapshot(out);
        const std::size_t n = swapsIn(out);
        least = std::min(least, n);
        most = std::max(most, n);
        sum += n;
        ++samples;
    }
    EXPECT_LE(most, 60u);
    EXPECT_GE(least, 1u);
    const double mean = static_cast<double>(sum) / static_cast<double>(samples);
    EXPECT_GT(mean, 10);
    EXPECT_LT(mean, 45);
}

// Over an hour of the network's time, the rarer things happen too, and
// the odd states clear again.
TEST(NetworkRareEvents, HaltsStatusesTradeAssetsAndStreamingSwapsComeAndGo) {
    // 80000 events at about 50 ms each span roughly 4000 seconds of network time.
    const auto p = play(5, 80000);
    std::set<std::string> haltedChains, clearedChains, oddPools, restoredPools;
    std::size_t tradeSwaps = 0, streaming = 0, lowerSwapMemos = 0, newSwaps = 0;
    std::string bytes;
    for (const auto& s : p.steps) {
        const auto e = tarnel::feed::testing::decodeEnvelope(s.envelope);
        ASSERT_TRUE(e);
        const auto m = members(e->Data);
        if (e->Channel == "inbound") {
            const std::string chain = text(m, "chain");
            // A chain counts as cleared only when a not-halted inbound event for it follows one
            // that was halted. Pools follow the same pattern with status Available.
            if (text(m, "halted") == "true") haltedChains.insert(chain);
            else if (haltedChains.contains(chain)) clearedChains.insert(chain);
        } else if (e->Channel == "pools") {
            const std::string asset = text(m, "asset");
            if (text(m, "status") != "Available") oddPools.insert(asset);
            else if (oddPools.contains(asset)) restoredPools.insert(asset);
        } else if (e->Channel == "swaps" && e->Type == "new") {
            ++newSwaps;
            // A '~' in either asset marks a trade asset. Such swaps must appear, but in fewer than
            // one in five new swaps.
            tradeSwaps += text(m, "source_asset").find('~') != std::string::npos ||
                          text(m, "target_asset").find('~') != std::string::npos;
            // A quantity other than "1" marks a streaming swap, and these must make up between a
            // tenth and a half of new swaps.
            streaming += text(m, "quantity") != "1";
        } else if (e->Channel == "mempool") {
            // The mempool tx is base64. Its decoded bytes are searched for a lowercase "swap:"
            // memo, which must turn up at least once.
            ASSERT_TRUE(text::testing::base64Decode(text(m, "tx"), bytes)) << s.envelope;
            lowerSwapMemos += bytes.find("swap:") != std::string::npos;
        }
    }
    EXPECT_FALSE(clearedChains.empty()) << "no chain halted and cleared again";
    EXPECT_FALSE(restoredPools.empty()) << "no pool left Available and came back";
    EXPECT_GT(tradeSwaps, 0u);
    EXPECT_LT(tradeSwaps, newSwaps / 5);
    EXPECT_GT(streaming, newSwaps / 10);
    EXPECT_LT(streaming, newSwaps / 2);
    EXPECT_GT(lowerSwapMemos, 0u);
}

TEST(NetworkCost, ANetworkUnderWayAllocatesNothingPerEvent) {
    Network net(6);
    std::string out;
    // Twenty thousand warm-up events let the network grow to its working capacity. Reserving out
    // keeps the string's own growth out of the count, so the next 20000 events must leave the
    // global allocation counter unchanged.
    for (int i = 0; i < 20000; ++i) net.next(out);
    out.reserve(8192);
    const std::size_t before = tarnel::testing::allocationCount();
    for (int i = 0; i < 20000; ++i) net.next(out);
    EXPECT_EQ(tarnel::testing::allocationCount(), before);
}

}  // namespace
}  // namespace tarnel::sim::network
