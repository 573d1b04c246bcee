#include "render/swap_pairs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <optional>
#include <random>
#include <string>
#include <utility>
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
        std::vector<std::string> writes;   // ids written in order, each with pair "p<n>"
        std::vector<std::string> removes;  // after the writes
        std::vector<std::string> thenWrites;
        std::string expected;  // over ids a..e
    };
    // clang-format off
    const Case cases[] = {
        {"under the cap nothing leaves", {"a", "b", "c"}, {}, {}, "a=p0 b=p1 c=p2 d=- e=-"},
        {"one past the cap drops the oldest", {"a", "b", "c", "d"}, {}, {}, "a=- b=p1 c=p2 d=p3 e=-"},
        {"a rewrite makes the entry the newest", {"a", "b", "c", "a", "d"}, {}, {}, "a=p3 b=- c=p2 d=p4 e=-"},
        {"rewrites reorder repeatedly", {"a", "b", "c", "a", "b", "d", "e"}, {}, {}, "a=- b=p4 c=- d=p5 e=p6"},
        {"a removal makes room", {"a", "b", "c"}, {"b"}, {"d"}, "a=p0 b=- c=p2 d=p0 e=-"},
        {"after a removal the oldest still goes first", {"a", "b", "c"}, {"b"}, {"d", "e"},
         "a=- b=- c=p2 d=p0 e=p1"},
    };
    // clang-format on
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

TEST(SwapPairs, IdsAndPairsPastTheirBoundsAreNotKept) {
    const std::string atId(SwapPairs::maxIdBytes, 'i'), overId = atId + "i";
    const std::string atPair(SwapPairs::maxPairBytes, 'p'), overPair = atPair + "p";
    // clang-format off
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> writes;  // id, pair
        std::string id;
        std::string expected;  // "-" when absent
        std::size_t size;
    } cases[] = {
        {"an id at its bound is kept", {{atId, "A -> B"}}, atId, "A -> B", 1},
        {"one byte more is not", {{overId, "A -> B"}}, overId, "-", 0},
        {"nor is that id cut to the bound", {{overId, "A -> B"}}, atId, "-", 0},
        {"a pair at its bound is kept", {{"T", atPair}}, "T", atPair, 1},
        {"one byte more is not", {{"T", overPair}}, "T", "-", 0},
        {"a pair too long leaves nothing where one was", {{"T", "A -> B"}, {"U", "C -> D"}, {"T", overPair}}, "T", "-", 1},
        {"and a pair that fits is kept again", {{"T", "A -> B"}, {"T", overPair}, {"T", "C -> D"}}, "T", "C -> D", 1},
        {"an id too long leaves the one at the bound", {{atId, "A -> B"}, {overId, "C -> D"}}, atId, "A -> B", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SwapPairs pairs;
        for (const auto& [id, pair] : c.writes) pairs.set(id, pair);
        const auto got = pairs.get(c.id);
        EXPECT_EQ(got ? std::string(*got) : "-", c.expected) << c.what;
        EXPECT_EQ(pairs.size(), c.size) << c.what;
        pairs.remove(overId);  // never there: nothing happens
        EXPECT_EQ(pairs.size(), c.size) << c.what;
    }
}

// The feed decides how long ids and pairs are; the memory's bytes must not
// follow. Measured while it fills to its cap and keeps turning over.
TEST(SwapPairs, AFullMemoryHoldsUnderFourMiBWhateverTheFeedSends) {
    struct Case {
        const char* what;
        std::size_t idBytes, pairBytes;
    } cases[] = {
        {"ids and pairs at their bounds", SwapPairs::maxIdBytes, SwapPairs::maxPairBytes},
        {"ids of 4 KiB", 4096, 10},
        {"pairs of 4 KiB", 64, 4096},
    };
    for (const Case& c : cases) {
        const std::size_t before = testing::bytesInUse();
        std::size_t peak = 0;
        {
            SwapPairs pairs;
            std::string id(c.idBytes, 'F');
            const std::string pair(c.pairBytes, 'p');
            for (std::size_t i = 0; i < SwapPairs::defaultCapacity + 2000; ++i) {
                const std::string n = std::to_string(i);
                id.replace(0, n.size(), n);
                pairs.set(id, pair);
                peak = std::max(peak, testing::bytesInUse() - before);
            }
        }
        EXPECT_LE(peak, std::size_t{4} << 20) << c.what;
        EXPECT_EQ(testing::bytesInUse(), before) << c.what;
    }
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

// The memory written plainly: a list in write order, searched from end to end.
class ReferencePairs {
public:
    explicit ReferencePairs(std::size_t capacity) : capacity_(capacity) {}
    void set(const std::string& id, const std::string& pair) {
        remove(id);
        if (capacity_ == 0) return;
        if (entries_.size() == capacity_) entries_.pop_front();
        entries_.emplace_back(id, pair);
    }
    std::optional<std::string> get(const std::string& id) const {
        for (const auto& [i, p] : entries_)
            if (i == id) return p;
        return std::nullopt;
    }
    void remove(const std::string& id) {
        entries_.remove_if([&](const auto& e) { return e.first == id; });
    }
    std::size_t size() const { return entries_.size(); }

private:
    std::size_t capacity_;
    std::list<std::pair<std::string, std::string>> entries_;
};

// Random writes, rewrites, removals and reads over a small set of ids, so
// that entries are evicted, removed from the middle of probe runs, reused
// and moved by the table's growth; every read must agree with the plain
// list's.
TEST(SwapPairs, AgreesWithAPlainListThroughEveryKindOfChange) {
    for (const std::size_t capacity : {1u, 3u, 50u, 700u}) {
        SCOPED_TRACE(capacity);
        std::mt19937 random(static_cast<unsigned>(capacity));
        SwapPairs pairs(capacity);
        ReferencePairs reference(capacity);
        const int ids = static_cast<int>(capacity) * 3 + 5;
        for (int step = 0; step < 40000; ++step) {
            // Ids of every length around the hash's eight-byte steps.
            const int n = static_cast<int>(random() % ids);
            const std::string id = std::string(n % 19, 'x') + std::to_string(n);
            switch (random() % 4) {
                case 0:
                case 1: {
                    const std::string pair = "p" + std::to_string(step);
                    pairs.set(id, pair);
                    reference.set(id, pair);
                    break;
                }
                case 2:
                    pairs.remove(id);
                    reference.remove(id);
                    break;
                default: {
                    const auto got = pairs.get(id);
                    const auto want = reference.get(id);
                    ASSERT_EQ(got.has_value(), want.has_value()) << "step " << step << " id " << id;
                    if (want) {
                        ASSERT_EQ(*got, *want) << "step " << step;
                    }
                }
            }
            ASSERT_EQ(pairs.size(), reference.size()) << "step " << step;
        }
        for (int n = 0; n < ids; ++n) {
            const std::string id = std::string(n % 19, 'x') + std::to_string(n);
            const auto got = pairs.get(id);
            ASSERT_EQ(got.has_value(), reference.get(id).has_value()) << id;
        }
    }
}

// Once full, a memory evicts and writes into the room its entries already
// have: a feed of new swaps costs no allocation per event.
TEST(SwapPairs, AFullMemoryWritesWithoutAllocating) {
    SwapPairs pairs(100);
    const auto id = [](int i) {
        std::string s(64, '0');
        const std::string n = std::to_string(i);
        s.replace(64 - n.size(), n.size(), n);
        return s;
    };
    for (int i = 0; i < 300; ++i) pairs.set(id(i), "BTC -> ETH and a pair long enough for the heap");
    std::vector<std::string> ids;
    for (int i = 300; i < 600; ++i) ids.push_back(id(i));
    const std::size_t before = testing::allocationCount();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        pairs.set(ids[i], "BTC -> ETH and a pair long enough for the heap");
        if (i % 3 == 0) pairs.remove(ids[i]);
    }
    EXPECT_EQ(testing::allocationCount(), before);
    EXPECT_TRUE(pairs.get(ids.back()));
}

TEST(SwapPairs, MovedMemoryKeepsItsEntriesAndOrder) {
    SwapPairs from(2);
    from.set("a", "1");
    from.set("b", "2");
    SwapPairs to(std::move(from));
    to.set("c", "3");
    EXPECT_EQ(contents(to, {"a", "b", "c"}), "a=- b=2 c=3");
    // What was moved from is an empty memory, still of use.
    EXPECT_EQ(from.size(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(from.get("b"));
    from.set("d", "4");
    EXPECT_EQ(contents(from, {"b", "d"}), "b=- d=4");
}

}  // namespace
}  // namespace tarnel::render
