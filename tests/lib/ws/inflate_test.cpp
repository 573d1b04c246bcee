/*
 * Tests the permessage-deflate decompressor, Inflater, against a Deflater helper. Each
 * parameterized case runs along three delivery paths: write in pieces then finish, finishWhole on
 * a single frame in its own buffer, or pieces followed by finishWhole on the rest. The cases cover
 * the window kept or dropped between messages, the output limit, corrupt input, a sender ending
 * streams with a final block, and zlib allocation failures injected through a custom allocator.
 * One Inflater is reused across messages within a test, so the order in which messages are fed
 * matters.
 */
#include "lib/ws/inflate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "deflate_helper.hpp"

namespace tarnel::ws {
namespace {

using testing::Deflater;

// Lines differ only in one number, so after the first line most of each message can be encoded as
// references to earlier ones.
std::string feedLine(int i) {
    return R"({"channel":"pools","type":"update","data":{"asset":"BTC.BTC","balance_rune":")" +
           std::to_string(i * 7919) + R"(","status":"Available"}})";
}

// The ways a connection hands a compressed message over: in pieces then the
// tail; its one frame inflated where it lies; or pieces, then the last frame
// where it lies.
enum class Road { pieces, whole, lastInPlace };

// Gives each instantiation a readable suffix in the test name; the trailing return covers a value
// outside the three enumerators.
std::string roadName(const ::testing::TestParamInfo<Road>& info) {
    switch (info.param) {
        case Road::pieces: return "Pieces";
        case Road::whole: return "Whole";
        case Road::lastInPlace: return "LastInPlace";
    }
    return "";
}

// The last frame in a buffer of its own with four bytes after it, which the
// inflater may borrow and must give back.
Inflater::Result finishInPlace(Inflater& inflater, std::string_view frame, std::string& out, std::size_t max) {
    // Four known bytes after the frame let the check below see whether finishWhole changed memory
    // past the frame without restoring it.
    const std::string after = "\x01\x02\x03\x04";
    std::string buffer = std::string(frame) + after;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    const Inflater::Result result = inflater.finishWhole(bytes, frame.size(), out, max);
    EXPECT_EQ(buffer.substr(frame.size()), after) << "the bytes after the frame were not put back";
    return result;
}

Inflater::Result inflateMessage(Inflater& inflater, Road road, std::string_view compressed, std::string& out,
                                std::size_t max = 1 << 20, std::size_t pieceSize = 7) {
    out.clear();
    if (road == Road::whole) return finishInPlace(inflater, compressed, out, max);
    // lastInPlace feeds the first half as pieces and the second half in place. For example, 20
    // compressed bytes with pieces of 7 go through write as 7 and then 3, and the remaining 10 go
    // through finishWhole.
    const std::size_t last = road == Road::lastInPlace ? compressed.size() / 2 : compressed.size();
    for (std::size_t at = 0; at < last; at += pieceSize) {
        auto result = inflater.write(compressed.substr(at, std::min(pieceSize, last - at)), out, max);
        // The first non-ok result ends the message, and finish is then not called.
        if (result != Inflater::Result::ok) return result;
    }
    if (road == Road::lastInPlace) return finishInPlace(inflater, compressed.substr(last), out, max);
    return inflater.finish(out, max);
}

class Inflate : public ::testing::TestWithParam<Road> {
protected:
    Inflater::Result inflateMessage(Inflater& inflater, std::string_view compressed, std::string& out,
                                    std::size_t max = 1 << 20, std::size_t pieceSize = 7) {
        // Binds the road of the current instantiation, so each TEST_P runs once per road.
        return ws::inflateMessage(inflater, GetParam(), compressed, out, max, pieceSize);
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, Inflate, ::testing::Values(Road::pieces, Road::whole, Road::lastInPlace), roadName);

TEST_P(Inflate, WindowCarriesAcrossMessages) {
    Deflater deflater;
    Inflater inflater(false);
    std::size_t compressedBytes = 0, plainBytes = 0;
    for (int i = 0; i < 500; ++i) {
        std::string message = feedLine(i);
        std::string compressed = deflater.compress(message);
        compressedBytes += compressed.size();
        plainBytes += message.size();
        std::string out;
        // The same inflater decodes all 500 messages, so its window must persist between them.
        ASSERT_EQ(inflateMessage(inflater, compressed, out), Inflater::Result::ok) << i;
        ASSERT_EQ(out, message);
    }
    // Later messages are mostly back-references into earlier ones.
    EXPECT_LT(compressedBytes * 4, plainBytes);
}

TEST_P(Inflate, FreshWindowPerMessageRefusesReferencesToTheLastOne) {
    Deflater deflater;  // keeps its window, as a server must not after server_no_context_takeover
    std::string first = deflater.compress(feedLine(1));
    // The second copy is encoded against the first, so decoding it needs the first message's
    // window.
    std::string second = deflater.compress(feedLine(1));

    Inflater keeping(false);
    std::string out;
    ASSERT_EQ(inflateMessage(keeping, first, out), Inflater::Result::ok);
    ASSERT_EQ(inflateMessage(keeping, second, out), Inflater::Result::ok);
    EXPECT_EQ(out, feedLine(1));

    Inflater fresh(true);
    ASSERT_EQ(inflateMessage(fresh, first, out), Inflater::Result::ok);
    // An inflater built with true drops its window after each message. The back-reference then
    // reaches before the start of its output, and zlib reports that as corruption.
    EXPECT_EQ(inflateMessage(fresh, second, out), Inflater::Result::corrupt);
    EXPECT_EQ(fresh.error(), "invalid distance too far back");
}

TEST_P(Inflate, OutputStopsAtTheLimit) {
    const std::size_t limit = 1 << 20;
    struct Case {
        std::size_t size;
        Inflater::Result result;
    };
    const Case cases[] = {
        {limit, Inflater::Result::ok},
        {limit + 1, Inflater::Result::overLimit},
        {64 * limit, Inflater::Result::overLimit},  // 64 MiB of zeros in about 64 KiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Deflater deflater;
        std::string compressed = deflater.compress(std::string(c.size, '\0'));
        Inflater inflater(false);
        std::string out;
        // Pieces of 4096 bytes keep the 64 MiB case quick. Exactly the limit passes and one byte
        // more is refused; either way, no more than the limit lands in out.
        EXPECT_EQ(inflateMessage(inflater, compressed, out, limit, 4096), c.result);
        EXPECT_LE(out.size(), limit);
        if (c.result == Inflater::Result::ok) {
            EXPECT_EQ(out.size(), c.size);
        }
    }
}

TEST_P(Inflate, CorruptDataIsReported) {
    Inflater inflater(false);
    std::string out;
    // 0xFF sets the block-type bits of the first deflate block header to 3, a reserved type, and
    // zlib names that in the error.
    EXPECT_EQ(inflateMessage(inflater, "\xff\xff\xff", out), Inflater::Result::corrupt);
    EXPECT_EQ(inflater.error(), "invalid block type");
}

// A sender may end a message with a final block; the next message is a new
// stream that may still point into the old window.
TEST_P(Inflate, FinalBlockStartsANewStreamWithTheOldWindow) {
    Deflater deflater;
    std::string first = feedLine(1);
    // The true argument ends this message with a final block. The reset and dictionary make the
    // second stream start anew while still referring back to the first line.
    std::string compressedFirst = deflater.compress(first, true);
    deflater.reset();
    deflater.setDictionary(first);
    std::string compressedSecond = deflater.compress(feedLine(2));

    Inflater inflater(false);
    std::string out;
    // After the final block, the inflater must start a new stream while keeping the decoded text
    // as its window.
    ASSERT_EQ(inflateMessage(inflater, compressedFirst, out), Inflater::Result::ok);
    EXPECT_EQ(out, first);
    ASSERT_EQ(inflateMessage(inflater, compressedSecond, out), Inflater::Result::ok);
    EXPECT_EQ(out, feedLine(2));
}

// zlib's memory, handed out by the test: the first `left` requests succeed.
struct Budget {
    int left;
};

voidpf fromBudget(voidpf opaque, uInt items, uInt size) {
    auto* budget = static_cast<Budget*>(opaque);
    // Once the count reaches zero every request fails; memory handed back through backToBudget is
    // not counted back.
    if (budget->left == 0) return Z_NULL;
    --budget->left;
    return std::calloc(items, size);
}

void backToBudget(voidpf, voidpf address) { std::free(address); }

TEST_P(Inflate, ZlibOutOfMemoryIsAFailureNotCorruptData) {
    // zlib takes its state when it starts and its window on the first output.
    struct Case {
        const char* what;
        int allocations;
        bool ready;
        Inflater::Result result;
    };
    const Case cases[] = {
        {"no memory to start", 0, false, Inflater::Result::failed},
        {"no memory for the window", 1, true, Inflater::Result::failed},
        {"enough", 2, true, Inflater::Result::ok},
    };
    const std::string compressed = Deflater().compress(feedLine(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Budget budget{c.allocations};
        // The third field reaches both functions as zlib's opaque pointer, which is why budget is
        // declared before, and so outlives, the inflater.
        Inflater inflater(false, InflateAllocator{fromBudget, backToBudget, &budget});
        // With no allocation allowed, the inflater is not ready from construction and reports
        // insufficient memory before any input.
        EXPECT_EQ(inflater.ready(), c.ready);
        if (!c.ready) {
            EXPECT_EQ(inflater.error(), "insufficient memory");
            continue;
        }
        std::string out;
        EXPECT_EQ(inflateMessage(inflater, compressed, out), c.result);
        if (c.result == Inflater::Result::ok) {
            EXPECT_EQ(out, feedLine(1));
        } else {
            // A refused allocation yields failed with zlib's memory error, never corrupt, so
            // callers can tell the two apart.
            EXPECT_EQ(inflater.error(), "insufficient memory");
        }
    }
}

}  // namespace
}  // namespace tarnel::ws
