// The stored list's bounds: at most 2000 entries, and about eventBudget bytes
// however large each entry is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;

constexpr std::size_t MiB = std::size_t{1} << 20;

// A payload that starts with its number; the line shows only its first
// bytes, so what the entry holds is nearly all payload.
feed::eventMsg blocksEvent(std::size_t id, std::size_t size) {
    std::string data = std::to_string(id) + "|";
    data.resize(std::max(size, data.size()), 'x');
    return ev("blocks", "new", std::move(data));
}

// A pools event whose asset fills the payload: the line is as long, since the
// pools column pads its text and never cuts it.
feed::eventMsg poolsEvent(std::size_t id, std::size_t size) {
    std::string asset = "BTC." + std::to_string(id) + "|";
    asset.resize(size, 'B');
    return ev("pools", "update", R"({"asset":")" + asset + R"(","status":"Available"})");
}

std::size_t idOf(const tarnel::render::rendered& r) {
    const std::size_t from = r.raw.find_first_of("0123456789");
    return std::stoul(r.raw.substr(from, r.raw.find('|') - from));
}

std::size_t listBytes(const model& m) {
    std::size_t bytes = 0;
    for (const auto& e : m.events) bytes += storedBytes(e);
    return bytes;
}

// Entries the list holds: consecutive numbers ending with the newest.
void expectNewestRun(const model& m, std::size_t newest) {
    ASSERT_FALSE(m.events.empty());
    EXPECT_EQ(idOf(m.events.back()), newest);
    EXPECT_EQ(idOf(m.events.front()), newest + 1 - m.events.size());
}

TEST(ListBounds, EventsOfSomeKilobytesKeepTheCountRule) {
    model m = makeModel();
    for (std::size_t i = 0; i < maxEvents; ++i) step(m, blocksEvent(i, 8 << 10));
    EXPECT_EQ(m.events.size(), maxEvents);
    EXPECT_LT(listBytes(m), eventBudget / 2);
    step(m, blocksEvent(maxEvents, 8 << 10));
    EXPECT_EQ(m.events.size(), maxEvents - trimBlock + 1);
    expectNewestRun(m, maxEvents);
}

// Lines and payloads of a mebibyte: the list keeps within its budget after
// every event, drops its oldest entries in one go to under three quarters of
// it, and does so only every few events.
TEST(ListBounds, LargeEventsKeepWithinTheBudget) {
    model m = makeModel();
    std::size_t trims = 0, sinceTrim = 0, fewestBetween = SIZE_MAX;
    for (std::size_t i = 0; i < 100; ++i) {
        const std::size_t before = m.events.size();
        step(m, poolsEvent(i, MiB - 100));
        ASSERT_GT(m.events.back().line.size(), MiB - 100) << "the line is as long as the asset";
        const std::size_t bytes = listBytes(m);
        ASSERT_LE(bytes, eventBudget) << "after event " << i;
        expectNewestRun(m, i);
        if (m.events.size() == before + 1) {
            ++sinceTrim;
            continue;
        }
        EXPECT_LE(bytes, trimmedBudget) << "after event " << i;
        // Every entry is as large as the last one dropped: with it the rest
        // would have been over.
        EXPECT_GT(bytes + storedBytes(m.events.front()), trimmedBudget) << "no more than needed goes";
        if (trims++ > 0) fewestBetween = std::min(fewestBetween, sinceTrim);
        sinceTrim = 0;
    }
    EXPECT_GE(trims, 3u);
    // A quarter of the budget is left free at each trim: that many entries
    // come in before the next.
    EXPECT_GE(fewestBetween, (eventBudget - trimmedBudget) / storedBytes(m.events.back()));
    EXPECT_GE(fewestBetween, 4u);
    EXPECT_EQ(m.total, 100);
}

TEST(ListBounds, AnEventLargerThanTheBudgetIsKeptAlone) {
    model m = makeModel();
    for (std::size_t i = 0; i < 3; ++i) step(m, blocksEvent(i, 100));
    step(m, blocksEvent(3, eventBudget + 1));
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_EQ(idOf(m.events[0]), 3u);
    step(m, blocksEvent(4, 100));
    ASSERT_EQ(m.events.size(), 1u) << "the large one goes as soon as another comes";
    EXPECT_EQ(idOf(m.events[0]), 4u);
}

// The running sum follows the list however it changed: emptied by "c" or
// by hand, or given entries that intake never saw.
TEST(ListBounds, TheSumFollowsAListChangedElsewhere) {
    constexpr std::size_t near = eventBudget / MiB - 8;  // entries of 1 MiB that fit with room to spare
    struct Case {
        const char* name;
        void (*change)(model&);
        bool allKept;  // of `near` more entries
    };
    const Case cases[] = {
        {"emptied by c, the list is counted from nothing", [](model& m) { step(m, key("c")); }, true},
        {"emptied by hand, likewise", [](model& m) { m.events.clear(); }, true},
        {"entries put in by hand count at the next event",
         [](model& m) {
             for (std::size_t i = 0; i < near; ++i) m.events.push_back(m.events.front());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        for (std::size_t i = 0; i < near; ++i) step(m, blocksEvent(i, MiB));
        ASSERT_EQ(m.events.size(), near);
        c.change(m);
        for (std::size_t i = 0; i < near; ++i) step(m, blocksEvent(1000 + i, MiB));
        EXPECT_LE(listBytes(m), eventBudget);
        if (c.allKept) {
            EXPECT_EQ(m.events.size(), near);
            expectNewestRun(m, 1000 + near - 1);
        } else {
            EXPECT_LT(m.events.size(), near);
            EXPECT_EQ(idOf(m.events.back()), 1000 + near - 1);
        }
    }
}

}  // namespace
}  // namespace tarnel::monitor
