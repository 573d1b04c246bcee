// The queue between raw mode's reader and writer: order, the bound in
// bytes, the ends from either side, and no allocation once warm. The
// threaded tests run under the thread sanitizer too.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "lib/sys/buffer_queue.hpp"
#include "support/allocations.hpp"

namespace tarnel::sys {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t mebibyte = 1 << 20;

// The message with number i: its size from the pattern, its bytes from i.
std::string message(std::size_t i, const std::vector<std::size_t>& sizes) {
    std::string s = std::to_string(i) + ":";
    s.resize(std::max(s.size(), sizes[i % sizes.size()]), static_cast<char>('a' + i % 26));
    return s;
}

// Producer and consumer on two threads, the consumer taking what waits in
// batches and checking every message; the heap the buffers hold is sampled
// on the way.
TEST(BufferQueue, EveryMessageArrivesWholeAndInOrderWithinTheBound) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        std::size_t slots, bound, count;
    };
    const Case cases[] = {
        {"small messages, the slots the limit", {40, 300, 900}, 64, 4 * mebibyte, 20000},
        {"messages of a mebibyte, the bytes the limit", {mebibyte, 100, mebibyte / 2}, 1024, 4 * mebibyte, 60},
        {"one slot", {10, 5000}, 1, mebibyte, 2000},
        {"a message larger than the bound", {3 * mebibyte, 10}, 16, 2 * mebibyte, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BufferQueue queue(c.slots, c.bound);
        std::thread producer([&] {
            for (std::size_t i = 0; i < c.count; ++i) {
                std::string* s = queue.claim();
                ASSERT_NE(s, nullptr);
                ASSERT_TRUE(s->empty());
                *s = message(i, c.sizes);
                queue.publish();
                if (i % 7 == 0) queue.flush();  // as a reader does before it waits for more
            }
            queue.finish();
        });
        const std::size_t largest = *std::max_element(c.sizes.begin(), c.sizes.end());
        std::size_t next = 0, peak = 0;
        while (std::size_t n = queue.wait()) {
            for (std::size_t i = 0; i < n; ++i, ++next) ASSERT_EQ(queue.at(i), message(next, c.sizes));
            peak = std::max(peak, queue.held());
            queue.release(n);
        }
        producer.join();
        EXPECT_EQ(next, c.count);
        // The bound, one buffer filled past it, and a string's own growth.
        EXPECT_LE(peak, std::max(c.bound, largest) + 2 * largest);
        EXPECT_LE(queue.held(), std::max(c.bound, 2 * largest)) << "at rest";
    }
}

TEST(BufferQueue, AConsumerThatLeavesFreesAWaitingProducer) {
    BufferQueue queue(2, mebibyte);
    std::atomic<bool> refused{false};
    std::thread producer([&] {
        for (;;) {
            std::string* s = queue.claim();  // the third waits: two slots
            if (!s) break;
            *s = "x";
            queue.publish();
        }
        refused = true;
    });
    ASSERT_GE(queue.wait(), 1u);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(refused) << "the producer waits for a slot";
    queue.leave();
    producer.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(queue.claim(), nullptr) << "and every later claim is refused";
}

TEST(BufferQueue, TheEndComesAfterEveryMessage) {
    BufferQueue queue(8, mebibyte);
    std::thread producer([&] {
        for (const char* m : {"one", "two", "three"}) {
            *queue.claim() = m;
            queue.publish();
        }
        queue.finish();
    });
    std::string got;
    while (std::size_t n = queue.wait()) {
        for (std::size_t i = 0; i < n; ++i) got += queue.at(i) + ",";
        queue.release(n);
    }
    producer.join();
    EXPECT_EQ(got, "one,two,three,");
    EXPECT_EQ(queue.wait(), 0u) << "the end stays";
}

// After a burst of large messages the room above the bound is freed: what
// stays is what the bound allows, however large the burst was.
TEST(BufferQueue, LargeBuffersGoBackUnderTheBound) {
    BufferQueue queue(64, 2 * mebibyte);
    for (int i = 0; i < 40; ++i) {
        queue.claim()->assign(mebibyte, 'x');
        queue.publish();
        ASSERT_EQ(queue.wait(), 1u);
        queue.release(1);
        EXPECT_LE(queue.held(), 2 * mebibyte + mebibyte + 1) << i;
    }
    EXPECT_GE(queue.held(), mebibyte) << "room under the bound is kept";
}

TEST(BufferQueue, AWarmQueueAllocatesNothing) {
    BufferQueue queue(16, mebibyte);
    auto round = [&] {
        for (std::size_t i = 0; i < 48; ++i) {
            std::string* s = queue.claim();
            s->append(200 + i * 7, 'y');
            queue.publish();
            if (i % 4 == 3) queue.release(queue.wait());
        }
    };
    round();
    const std::size_t before = testing::allocationCount();
    for (int i = 0; i < 10; ++i) round();
    EXPECT_EQ(testing::allocationCount(), before);
}

}  // namespace
}  // namespace tarnel::sys
