/*
 * Tests Recording and RecordingCache. Recording stores frames with their times in blocks of a
 * given byte size and hands them back in order through a cursor. RecordingCache holds per-stream
 * recordings under a byte cap: start, add, finish and abandon drive it, and it keeps finished
 * streams and drops the oldest when room is needed. Every test runs from a table of cases, with
 * frame sizes around a 64-byte block for Recording and call sequences for the cache. Each cache
 * case is checked against the streams kept, oldest first, and the bytes held. Cache sizes are
 * measured in the cost of one 100-byte frame, so a cap counts frames.
 */
#include "tarnel-sim/server/recording.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarnel::sim::server {
namespace {

TEST(Recording, GivesBackEveryFrameInOrder) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    // The cases are an empty recording, many small frames, zero-length frames, frames bigger than
    // the 64-byte block, and a block filled up and then passed by one byte.
    const Case cases[] = {
        {"nothing recorded", {}},
        {"small frames sharing a block", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"an empty frame", {0, 10, 0}},
        {"frames larger than a block", {200, 5, 1000, 64}},
        {"a block filled to its last byte, then one more", {40, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording(64);
        std::vector<std::string> frames;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // Frame i is filled with the letter 'a'+i, so a frame returned out of place differs in
            // content even when the sizes match.
            frames.push_back(std::string(c.sizes[i], static_cast<char>('a' + i)));
            // Times 0, 1.5, 3.0 and so on are exact in binary floating point, so the exact
            // comparison below holds.
            recording.add(frames.back(), 1.5 * static_cast<double>(i));
        }
        EXPECT_EQ(recording.size(), frames.size());
        // A default-constructed cursor starts at the first frame.
        Recording::Cursor cursor;
        std::string_view frame;
        double at = -1;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(recording.next(cursor, frame, at)) << i;
            EXPECT_EQ(frame, frames[i]) << i;
            EXPECT_EQ(at, 1.5 * static_cast<double>(i)) << i;
        }
        // Once the frames run out, next must keep returning false on repeated calls.
        EXPECT_FALSE(recording.next(cursor, frame, at));
        EXPECT_FALSE(recording.next(cursor, frame, at));
    }
}

// growth(size) reports what the next add of that size would allocate, and bytes() reports the
// running total. All cases run in order on one recording, so each depends on the frames added
// before it.
TEST(Recording, CountsTheBlocksItAllocates) {
    struct Case {
        const char* name;
        std::size_t size;
        bool grows;
    };
    const Case cases[] = {
        {"the first frame takes a block", 1, true},
        {"a small one shares it", 30, false},
        {"one that does not fit takes the next", 40, true},
        {"one larger than a block takes a block of its size", 100, true},
        {"the next small one takes a fresh block", 3, true},
    };
    Recording recording(64);
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block must be at least the block size and at least the frame. For a frame over 64
        // bytes it must also be less than twice the frame, so an oversized frame gets a block near
        // its own size.
        const std::size_t grow = recording.growth(c.size);
        EXPECT_EQ(grow > 0, c.grows);
        if (grow > 0) {
            EXPECT_GE(grow, std::max<std::size_t>(64, c.size));
        }
        if (c.size > 64) {
            EXPECT_LT(grow, 2 * c.size);
        }
        expected += grow;
        // After each add, the total must have grown by exactly what growth predicted.
        recording.add(std::string(c.size, 'x'), 0);
        EXPECT_EQ(recording.bytes(), expected);
    }
}

// The cache's bookkeeping, in frames that each fill a block of their own, so
// that a cap of n units holds n frames.
TEST(RecordingCache, KeepsAndDropsWithinTheCap) {
    // Each step is one call on the cache, made with a stream number turned into a key.
    enum class Op { start, add, finish, abandon };
    struct Step {
        Op op;
        int stream;
        int frames = 0;  // for add
        bool ok = true;  // what start, or the last add, returns
    };
    struct Case {
        const char* name;
        std::size_t cap;  // in frames
        std::vector<Step> steps;
        std::vector<int> kept;  // oldest first
        std::size_t bytes;      // in frames
    };
    // record gives one stream's start, add and finish. join chains such sequences into a single
    // case.
    const auto record = [](int stream, int frames) {
        return std::vector<Step>{{Op::start, stream}, {Op::add, stream, frames}, {Op::finish, stream}};
    };
    const auto join = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // clang-format off
    const Case cases[] = {
        {"a finished stream is kept", 10, record(1, 3), {1}, 3},
        {"a client that leaves early frees what it recorded, and the next records afresh", 10,
         {{Op::start, 1}, {Op::add, 1, 3}, {Op::abandon, 1}, {Op::start, 1}}, {}, 0},
        {"one client records a stream at a time, and none once it is kept", 10,
         {{Op::start, 1}, {Op::start, 1, 0, false}, {Op::add, 1, 2}, {Op::finish, 1}, {Op::start, 1, 0, false}},
         {1}, 2},
        {"the oldest goes when a new one needs room", 5, join({record(1, 3), record(2, 2), record(3, 1)}), {2, 3}, 3},
        {"only as many go as the room asks, oldest first", 6,
         join({record(1, 2), record(2, 2), record(3, 2), record(4, 3)}), {3, 4}, 5},
        {"a dropped stream is recorded again", 3,
         join({record(1, 3), record(2, 3), {{Op::start, 1}, {Op::add, 1, 1}, {Op::finish, 1}}}), {1}, 1},
        {"a stream larger than the cap is given up and not tried again", 3,
         join({record(1, 2), {{Op::start, 2}, {Op::add, 2, 4, false}, {Op::start, 2, 0, false}}}), {}, 0},
        {"recordings in progress share the cap; one crowded out may try again", 4,
         {{Op::start, 1}, {Op::start, 2}, {Op::add, 1, 2}, {Op::add, 2, 3, false}, {Op::start, 2}}, {}, 2},
        {"a stream given up frees its room for the next", 4,
         join({record(1, 1), {{Op::start, 2}, {Op::add, 2, 5, false}}, record(3, 1)}), {3}, 1},
        {"a cap of 0 keeps nothing", 0, {{Op::start, 1, 0, false}}, {}, 0},
    };
    // clang-format on

    const std::size_t blockBytes = 64;
    // 100 bytes is more than a 64-byte block, so every frame takes a block of its own and costs
    // the same.
    const std::string frame(100, 'f');
    // The cost of one such frame on a fresh recording is the unit used to scale caps and expected
    // bytes.
    const std::size_t unit = Recording(blockBytes).growth(frame.size());
    // Each test stream is keyed only by a channel mask equal to its number.
    const auto key = [](int stream) { return StreamKey{.channels = static_cast<network::ChannelMask>(stream)}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cap counts frames, so it is scaled into bytes here.
        RecordingCache cache(c.cap * unit, blockBytes);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.op) {
                case Op::start: EXPECT_EQ(cache.start(key(s.stream)), s.ok) << "step " << i; break;
                case Op::add:
                    // The frames of one add step are numbered from 1 and passed as the third
                    // argument. Only the last frame's result is checked against ok, and every
                    // earlier one must succeed. For example, the step {add, 2, 4, false} under a
                    // cap of 3 expects frames 1 to 3 accepted and frame 4 refused.
                    for (int n = 1; n <= s.frames; ++n) {
                        const bool last = n == s.frames;
                        EXPECT_EQ(cache.add(key(s.stream), frame, n), last ? s.ok : true)
                            << "step " << i << ", frame " << n;
                    }
                    break;
                case Op::finish: cache.finish(key(s.stream)); break;
                case Op::abandon: cache.abandon(key(s.stream)); break;
            }
            // After every step the bytes held must stay within the cap, recordings in progress
            // included.
            EXPECT_LE(cache.bytes(), c.cap * unit) << "step " << i;
        }
        std::vector<StreamKey> kept;
        for (int stream : c.kept) kept.push_back(key(stream));
        // kept() lists finished streams oldest first and must match exactly. bytes() also counts
        // recordings in progress, as in the crowded-out case that ends with 2 units and nothing
        // kept.
        EXPECT_EQ(cache.kept(), kept);
        EXPECT_EQ(cache.bytes(), c.bytes * unit);
        for (int stream : c.kept) {
            // Each kept stream must be found by its key and hold at least one frame.
            ASSERT_NE(cache.find(key(stream)), nullptr);
            EXPECT_GT(cache.find(key(stream))->size(), 0u);
        }
    }
}

}  // namespace
}  // namespace tarnel::sim::server
