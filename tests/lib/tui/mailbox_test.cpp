// The mailbox alone: how many messages, and how many bytes of them, a
// producer can leave waiting before it is held back.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "lib/tui/harness.hpp"
#include "lib/tui/mailbox.hpp"

namespace tarnel::tui {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;

// One mebibyte; the sixteen-per-queue case divides `Mailbox::byteLimit` by it to get how many such
// messages go in.
constexpr std::size_t MiB = std::size_t{1} << 20;

// Reads each message back as the index the producer posted, so a drained queue can be compared
// with 0..n-1; `std::any_cast` throws if a message holds anything but `std::size_t`.
std::vector<std::size_t> numbers(const std::deque<Msg>& msgs) {
    std::vector<std::size_t> out;
    for (const Msg& m : msgs) out.push_back(std::any_cast<std::size_t>(m));
    return out;
}

// True when `count` stays where it is for a while: the producer waits.
bool staysAt(const std::atomic<std::size_t>& count, std::size_t n) {
    // First lets the producer get at least n posts through, then waits a while; if the bound let
    // extra messages in, the count would have passed n by then.
    if (!waitFor([&] { return count.load() >= n; })) return false;
    std::this_thread::sleep_for(100ms);
    return count.load() == n;
}

// Each case posts its weights in order, one post per element. `admitted` counts the posts that
// return before one blocks. Example: {byteLimit-1, 1, 1} sums to exactly byteLimit after two, so
// the third waits.
TEST(Mailbox, AProducerWaitsOnceTheMessagesOrTheirBytesFillTheQueue) {
    struct Case {
        const char* name;
        std::vector<std::size_t> weights;  // posted in order from another thread
        std::size_t admitted;              // before the producer waits
    };
    const Case cases[] = {
        {"messages of no weight fill it by their count", std::vector<std::size_t>(Mailbox::limit + 1, 0),
         Mailbox::limit},
        {"messages of some bytes fill it by their count too", std::vector<std::size_t>(Mailbox::limit + 1, 100),
         Mailbox::limit},
        {"a quarter of the bytes each: four go in", std::vector<std::size_t>(5, Mailbox::byteLimit / 4), 4},
        {"exactly the bytes in all go in; one byte more waits", {Mailbox::byteLimit - 1, 1, 1}, 2},
        {"a mebibyte each: sixteen", std::vector<std::size_t>(17, MiB), Mailbox::byteLimit / MiB},
        {"a message heavier than the bound goes into an empty queue", {2 * Mailbox::byteLimit, 0}, 1},
        {"but waits behind another", {1, 2 * Mailbox::byteLimit}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mailbox box;
        std::atomic<std::size_t> posted{0};
        // `posted` rises only after `post` returns, so it counts admitted messages, never one
        // still held back.
        std::thread producer([&] {
            for (std::size_t i = 0; i < c.weights.size(); ++i) {
                box.post(Msg{i}, c.weights[i]);
                ++posted;
            }
        });
        // `EXPECT`, not `ASSERT`: the case goes on to drain the queue and join the producer even
        // when the count is wrong.
        EXPECT_TRUE(staysAt(posted, c.admitted));

        // The loop takes what waits; the producer goes on, and nothing is lost.
        std::deque<Msg> got, more;
        // Draining makes room, which lets the held-back producer go on.
        box.take(got);
        // Joining only after every post has returned keeps `join` from waiting on a producer that
        // is still blocked.
        ASSERT_TRUE(waitFor([&] { return posted.load() == c.weights.size(); }));
        producer.join();
        // A second take collects what the producer posted after the first drain.
        box.take(more);
        got.insert(got.end(), more.begin(), more.end());
        std::vector<std::size_t> all(c.weights.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        // Both takes together must give every index once, in posting order.
        EXPECT_EQ(numbers(got), all);
    }
}

// A message that carries several (a batch of events) counts as that many.
TEST(Mailbox, AMessageThatStandsForSeveralCountsAsThatMany) {
    // `counts` is how many messages each post stands for. The weight is zero, so only the count
    // bound applies. Example: {limit, 0, 0, 1}: the two posts that stand for none go in though the
    // queue is full, and the fourth waits.
    struct Case {
        const char* name;
        std::vector<std::size_t> counts;  // posted in order from another thread
        std::size_t admitted;             // before the producer waits
    };
    const Case cases[] = {
        {"batches fill it by the messages they carry", {100, 100, 100}, 2},
        {"up to the bound exactly", {Mailbox::limit - 1, 1, 1}, 2},
        {"a batch past the bound goes into an empty queue", {Mailbox::limit + 1, 1}, 1},
        {"a message that stands for none never waits for room", {Mailbox::limit, 0, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mailbox box;
        std::atomic<std::size_t> posted{0};
        std::thread producer([&] {
            for (std::size_t i = 0; i < c.counts.size(); ++i) {
                box.post(Msg{i}, 0, c.counts[i]);
                ++posted;
            }
        });
        EXPECT_TRUE(staysAt(posted, c.admitted));
        std::deque<Msg> got, more;
        box.take(got);
        ASSERT_TRUE(waitFor([&] { return posted.load() == c.counts.size(); }));
        producer.join();
        box.take(more);
        got.insert(got.end(), more.begin(), more.end());
        std::vector<std::size_t> all(c.counts.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        EXPECT_EQ(numbers(got), all);
    }
}

// The current thread is named the loop's own, so no post here may block; with no other thread
// taking, a blocking post would hang the test.
TEST(Mailbox, TheLoopsOwnThreadNeverWaits) {
    Mailbox box;
    box.setLoopThread(std::this_thread::get_id());
    // Four posts of a full byteLimit each, then enough plain posts to pass the count bound too.
    for (std::size_t i = 0; i < 4; ++i) box.post(Msg{i}, Mailbox::byteLimit);
    for (std::size_t i = 4; i < Mailbox::limit + 8; ++i) box.post(Msg{i});
    std::deque<Msg> got;
    box.take(got);
    EXPECT_EQ(got.size(), Mailbox::limit + 8);
}

TEST(Mailbox, AfterCloseAHeldBackProducerAndEveryLaterPostReturn) {
    Mailbox box;
    std::atomic<std::size_t> posted{0};
    std::thread producer([&] {
        for (std::size_t i = 0; i < 3; ++i) {
            // Each post weighs a full byteLimit: the first goes into the empty queue and the
            // second waits.
            box.post(Msg{i}, Mailbox::byteLimit);
            ++posted;
        }
    });
    ASSERT_TRUE(staysAt(posted, 1));
    // `close` must release the waiting producer and let its last post return.
    box.close();
    EXPECT_TRUE(waitFor([&] { return posted.load() == 3; }));
    producer.join();
    // A post after close returns at once even when it is heavier than the bound.
    box.post(Msg{std::size_t{9}}, 2 * Mailbox::byteLimit);
    std::deque<Msg> got;
    box.take(got);
    // Even the message admitted before close is gone.
    EXPECT_TRUE(got.empty()) << "after close every message is dropped";
}

}  // namespace
}  // namespace tarnel::tui
