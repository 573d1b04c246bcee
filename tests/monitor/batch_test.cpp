// Events handed on in batches: the room that goes back and forth between
// the reader and the loop, what it costs the heap, and what it keeps.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feed/batch.hpp"
#include "feed/event.hpp"
#include "fixture.hpp"
#include "support/allocations.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;
using tarnel::testing::allocationCount;
using tarnel::testing::bytesInUse;

const std::vector<std::string> heartbeats = {
    R"({"channel":"swaps","type":"heartbeat","data":{"last_height":12,"note":"a payload longer than a short string"}})",
    R"({"channel":"pools","type":"heartbeat","data":{"ts":1714564800,"pad":"another payload of some length"}})",
    R"({"channel":"mimir","type":"heartbeat"})",
};

// One round as the reader and the loop make it: a batch from the pool,
// filled, taken in through Update, and let go. The reader keeps one event
// to decode into, as it does.
void round(model& m, feed::BatchPool& pool, const std::vector<std::string>& messages) {
    static feed::event e;
    feed::eventBatchMsg batch = pool.take();
    for (const std::string& message : messages) {
        if (feed::decodeEvent(message, e)) batch.add(e);
    }
    const std::size_t weight = batch.weight();
    tui::Msg msg(std::move(batch));
    EXPECT_GT(weight, 0u);
    step(m, std::move(msg));
}

TEST(Batches, OnceWarmABatchGoesRoundWithoutTheHeap) {
    model m = makeModel();
    const auto pool = std::make_shared<feed::BatchPool>();
    for (int i = 0; i < 3; ++i) round(m, *pool, heartbeats);  // the room grows to its size
    const std::size_t before = allocationCount();
    for (int i = 0; i < 100; ++i) round(m, *pool, heartbeats);
    EXPECT_EQ(allocationCount(), before) << "neither the message nor its events allocate";
    EXPECT_EQ(m.total, 103 * 3);
    EXPECT_EQ(m.lastHeight, 12);
}

TEST(Batches, AStoredEventTakesItsOwnCopyAndLeavesTheRoomBehind) {
    model m = makeModel();
    const auto pool = std::make_shared<feed::BatchPool>();
    const std::vector<std::string> messages = {
        R"({"channel":"blocks","type":"new","data":{"height":7,"hash":"an identifier of some length"}})",
    };
    round(m, *pool, messages);
    round(m, *pool, messages);
    ASSERT_EQ(m.events.size(), 2u);
    EXPECT_EQ(m.events[0].raw, R"({"height":7,"hash":"an identifier of some length"})");
    EXPECT_EQ(m.events[1].raw, m.events[0].raw);
    EXPECT_NE(m.events[0].raw.data(), m.events[1].raw.data());
}

// A long payload is handed over, not copied, and its room is not kept: the
// bytes a batch keeps between events stay small whatever passed through it.
TEST(Batches, ALongPayloadKeepsNoRoomOnceTakenIn) {
    const std::string big(std::size_t{1} << 20, 'x');
    const std::vector<std::string> messages = {
        R"({"channel":"blocks","type":"new","data":")" + big + R"("})",
        R"({"channel":"pools","type":"heartbeat","data":")" + big + R"("})",
    };
    model m = makeModel();
    auto pool = std::make_shared<feed::BatchPool>();
    round(m, *pool, messages);
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.events[0].raw.size(), big.size() + 2);
    // What the pool keeps goes with it: the room of both messages, the
    // heartbeat's included, went with the batch's return already.
    const std::size_t held = bytesInUse();
    pool.reset();
    EXPECT_LT(held - bytesInUse(), std::size_t{4} << 10);
}

TEST(Batches, ACopyIsABatchOfItsOwn) {
    const auto pool = std::make_shared<feed::BatchPool>();
    feed::eventBatchMsg batch = pool->take();
    feed::event e;
    ASSERT_TRUE(feed::decodeEvent(R"({"channel":"blocks","type":"new","data":{"height":7}})", e));
    batch.add(e);
    const tui::Msg original(std::move(batch));
    const tui::Msg copy = original;  // NOLINT: the copy is the point
    model a = makeModel(), b = makeModel();
    step(a, original);
    step(b, copy);
    ASSERT_EQ(a.events.size(), 1u);
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(a.events[0].raw, R"({"height":7})");
    EXPECT_EQ(b.events[0].raw, R"({"height":7})");
    EXPECT_EQ(a.events[0].line, b.events[0].line);
}

// The reader may end while the loop still holds its batches, and the loop
// may end while a batch waits in the mailbox: whichever goes last takes the
// pool with it (the sanitizer's leak check sees to the rest).
TEST(Batches, ABatchOutlivesItsPool) {
    auto pool = std::make_shared<feed::BatchPool>();
    feed::eventBatchMsg kept = pool->take();
    feed::event e;
    ASSERT_TRUE(feed::decodeEvent(R"({"channel":"pools","type":"heartbeat"})", e));
    kept.add(e);
    { feed::eventBatchMsg spare = pool->take(); }  // back in the pool, which keeps it
    pool.reset();
    tui::Msg msg(std::move(kept));
    model m = makeModel();
    step(m, std::move(msg));
    EXPECT_EQ(m.total, 1);
}

TEST(Batches, ABatchIsFullAtItsCountOrItsBytes) {
    const auto pool = std::make_shared<feed::BatchPool>();
    feed::event e;
    ASSERT_TRUE(feed::decodeEvent(R"({"channel":"pools","type":"heartbeat"})", e));
    feed::eventBatchMsg byCount = pool->take();
    for (std::size_t i = 0; i + 1 < feed::eventBatchMsg::maxEvents; ++i) byCount.add(e);
    EXPECT_FALSE(byCount.full());
    byCount.add(e);
    EXPECT_TRUE(byCount.full());

    const std::string half = R"({"channel":"pools","type":"update","data":")" +
                             std::string(feed::eventBatchMsg::maxWeight / 2, 'x') + R"("})";
    ASSERT_TRUE(feed::decodeEvent(half, e));
    feed::eventBatchMsg byBytes = pool->take();
    byBytes.add(e);
    EXPECT_FALSE(byBytes.full());
    byBytes.add(e);
    EXPECT_TRUE(byBytes.full());
    EXPECT_EQ(byBytes.size(), 2u);
}

}  // namespace
}  // namespace tarnel::monitor
