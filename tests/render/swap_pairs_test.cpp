#include "render/swap_pairs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/allocations.hpp"

namespace tarnel::render {
namespace {

// The ids present, in the order given, as "id=pair" or "id=-" when absent.
std::string contents(const SwapPairs& pairs, const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) {
        if (!out.empty()) out += ' ';
        const auto pair = pairs.get(id);
        out += id + "=" + (pair ? std::string(*pair) : "-");
    }
    return out;
}

TEST(SwapPairs, SetGetRemove) {
    SwapPairs pairs;
    EXPECT_EQ(pairs.capacity(), SwapPairs::defaultCapacity);
    EXPECT_FALSE(pairs.get("T1"));
    pairs.set("T1", "BTC -> ETH");
    pairs.set("T2", "ETH -> USDC");
    pairs.set("T1", "BTC -> RUNE");  // an older entry is replaced
    EXPECT_EQ(contents(pairs, {"T1", "T2", "T3"}), "T1=BTC -> RUNE T2=ETH -> USDC T3=-");
    EXPECT_EQ(pairs.size(), 2u);

    pairs.remove("T1");
    pairs.remove("T3");  // absent: nothing happens
    EXPECT_EQ(contents(pairs, {"T1", "T2"}), "T1=- T2=ETH -> USDC");
    EXPECT_EQ(pairs.size(), 1u);

    pairs.set("T1", "A -> B");
    EXPECT_EQ(contents(pairs, {"T1", "T2"}), "T1=A -> B T2=ETH -> USDC");
}

TEST(SwapPairs, OldestWriteLeavesFirstAndARewriteCountsAsNew) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;  // ids written in order, each with pair "p<n>"
        std::vector<std::string> removes;  // after the writes
        std::vector<std::string> thenWrites;
        std::string expected;  // over ids a..e
    };
    const Case cases[] = {
        {"under the cap nothing leaves", {"a", "b", "c"}, {}, {}, "a=p0 b=p1 c=p2 d=- e=-"},
        {"one past the cap drops the oldest", {"a", "b", "c", "d"}, {}, {}, "a=- b=p1 c=p2 d=p3 e=-"},
        {"a rewrite makes the entry the newest", {"a", "b", "c", "a", "d"}, {}, {}, "a=p3 b=- c=p2 d=p4 e=-"},
        {"rewrites reorder repeatedly", {"a", "b", "c", "a", "b", "d", "e"}, {}, {}, "a=- b=p4 c=- d=p5 e=p6"},
        {"a removal makes room", {"a", "b", "c"}, {"b"}, {"d"}, "a=p0 b=- c=p2 d=p0 e=-"},
        {"after a removal the oldest still goes first", {"a", "b", "c"}, {"b"}, {"d", "e"},
         "a=- b=- c=p2 d=p0 e=p1"},
    };
    for (const Case& c : cases) {
        SwapPairs pairs(3);
        for (std::size_t i = 0; i < c.writes.size(); ++i) pairs.set(c.writes[i], "p" + std::to_string(i));
        for (const std::string& id : c.removes) pairs.remove(id);
        for (std::size_t i = 0; i < c.thenWrites.size(); ++i) pairs.set(c.thenWrites[i], "p" + std::to_string(i));
        EXPECT_EQ(contents(pairs, {"a", "b", "c", "d", "e"}), c.expected) << c.what;
        EXPECT_LE(pairs.size(), 3u) << c.what;
    }
}

TEST(SwapPairs, DefaultCapacityHoldsTwentyThousand) {
    SwapPairs pairs;
    const auto id = [](int i) { return "tx-" + std::to_string(i) + std::string(56, 'F'); };
    for (int i = 0; i <= 20000; ++i) pairs.set(id(i), "BTC -> ETH");
    EXPECT_EQ(pairs.size(), 20000u);
    EXPECT_FALSE(pairs.get(id(0)));
    EXPECT_TRUE(pairs.get(id(1)));
    EXPECT_TRUE(pairs.get(id(20000)));
}

TEST(SwapPairs, CapacityZeroKeepsNothing) {
    SwapPairs pairs(0);
    pairs.set("a", "x");
    EXPECT_FALSE(pairs.get("a"));
    EXPECT_EQ(pairs.size(), 0u);
}

TEST(SwapPairs, LookupByViewAllocatesNothing) {
    SwapPairs pairs;
    const std::string id(64, 'A');  // long enough to need the heap if copied
    pairs.set(id, "BTC -> ETH");
    // The id inside a longer buffer, as it arrives in a payload.
    const std::string payload = "{\"tx_id\":\"" + id + "\",\"count\":1}";
    const std::string_view view = std::string_view(payload).substr(10, 64);
    const std::string_view absent = std::string_view(payload).substr(9, 64);

    const std::size_t start = testing::allocationCount();
    const std::string copy(100, 'x');  // the counter itself must see this one
    ASSERT_GT(testing::allocationCount(), start);

    const std::size_t before = testing::allocationCount();
    const auto found = pairs.get(view);
    const auto missing = pairs.get(absent);
    EXPECT_EQ(testing::allocationCount(), before);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "BTC -> ETH");
    EXPECT_FALSE(missing);
}

TEST(SwapPairs, MovedMemoryKeepsItsEntriesAndOrder) {
    SwapPairs from(2);
    from.set("a", "1");
    from.set("b", "2");
    SwapPairs to(std::move(from));
    to.set("c", "3");
    EXPECT_EQ(contents(to, {"a", "b", "c"}), "a=- b=2 c=3");
}

}  // namespace
}  // namespace tarnel::render
