// Reading from python-websockets, an independent server implementation.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "lib/ws/conn.hpp"
#include "live.hpp"
#include "server_process.hpp"

namespace tarnel::ws {
namespace {

using testing::feedMessage;
using testing::mustDial;
using testing::ServerProcess;
using namespace std::chrono_literals;
constexpr std::int64_t mebibyte = 1048576;

// Each case starts its own server with different compression settings and checks that 3000 feed
// messages arrive intact, in order and typed as text, compressed or not.
TEST(Read, StreamsArriveWholeAndInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> serverArgs;
        bool offer;
    };
    const Case cases[] = {
        {"compressed, window kept across messages", {}, true},
        {"compressed, fresh window per message", {"--no-context-takeover"}, true},
        {"compressed with a 1 KiB server window", {"--max-window-bits", "10"}, true},
        {"offered, server without compression", {"--compression", "off"}, true},
        {"not offered", {}, false},
    };
    const int count = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProcess server("feed_server", c.serverArgs);
        auto conn = mustDial(server.url("/stream?count=" + std::to_string(count)), c.offer);
        ASSERT_TRUE(conn);
        conn->setReadLimit(mebibyte);
        auto ctx = Context::withCancel(Context::background());
        std::string payload, error;
        // Preset to binary so the check below proves that read itself stores the text type.
        MessageType type = MessageType::binary;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << "message " << i << ": " << error;
            ASSERT_EQ(payload, feedMessage(i));
            ASSERT_EQ(type, MessageType::text);
        }
        conn->close(1000, "");
        // A clean client close reaches the server as code 1000 with an empty reason.
        EXPECT_EQ(server.line(), "closed 1000 ");
    }
}

// The server answers with the request it saw as its first message; the checks search that text for
// the path, each header and the extension offer.
TEST(Read, RequestHeaders) {
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compression offered" : "compression off");
        ServerProcess server("feed_server");
        // The fragment after # must not be sent, so the expected path ends at the query.
        auto conn = mustDial(server.url("/headers?channels=swaps,mimir#not-sent"), compress);
        ASSERT_TRUE(conn);
        auto ctx = Context::withCancel(Context::background());
        std::string payload, error;
        MessageType type;
        ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
        auto has = [&](const std::string& s) { return payload.find(s) != std::string::npos; };
        EXPECT_TRUE(has(R"("path": "/headers?channels=swaps,mimir")")) << payload;
        EXPECT_TRUE(has(R"(["Host", "127.0.0.1:)" + std::to_string(server.port()) + "\"]")) << payload;
        EXPECT_TRUE(has(R"(["User-Agent", "mossgrove-tarnel/1.0.0"])")) << payload;
        EXPECT_TRUE(has(R"(["Connection", "Upgrade"])")) << payload;
        EXPECT_TRUE(has(R"(["Upgrade", "websocket"])")) << payload;
        EXPECT_TRUE(has(R"(["Sec-Websocket-Version", "13"])")) << payload;
        EXPECT_TRUE(has(R"(["Sec-Websocket-Key", ")")) << payload;
        // The extension header appears exactly when compression is offered.
        EXPECT_EQ(has(R"(["Sec-Websocket-Extensions", "permessage-deflate"])"), compress) << payload;
        // No header containing "Protocol" may be sent, which rules out a subprotocol request.
        EXPECT_FALSE(has("Protocol")) << payload;
        conn->close(1000, "");
    }
}

// The expected message is the server's report of the pong, so a successful read shows the ping was
// answered inside read without surfacing as data.
TEST(Read, PingsAreAnsweredWhileReading) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/ping"));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    EXPECT_EQ(payload, "pong received");
    conn->close(1000, "");
    EXPECT_EQ(server.line(), "closed 1000 ");
}

// A server close with 4001 and "going away" fails the read with both in the error, and the
// server's line shows the client answered with the same code and reason.
TEST(Read, ServerCloseIsEchoedAndEndsTheConnection) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/close?code=4001&reason=going%20away"));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, R"(received close frame: status = 4001 and reason = "going away")");
    EXPECT_EQ(server.line(), "closed 4001 going away");

    // A later read repeats the stored error instead of reading again.
    error.clear();
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, R"(received close frame: status = 4001 and reason = "going away")");
    auto start = std::chrono::steady_clock::now();
    conn->close(1000, "");  // nothing left to close
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// The 1 MiB limit applies to the message after inflation: exactly 1 MiB is delivered and one byte
// more is refused, compressed or not.
TEST(Read, MessageLimitCountsInflatedBytes) {
    struct Case {
        const char* name;
        std::int64_t size;
        const char* fill;
        bool compress;
        bool delivered;
    };
    const Case cases[] = {
        {"compressed zeros at the limit", mebibyte, "zeros", true, true},
        {"compressed zeros one past", mebibyte + 1, "zeros", true, false},
        // Random bytes grow when compressed: the frame is larger than the
        // limit while the message is not.
        {"compressed random at the limit", mebibyte, "random", true, true},
        {"plain at the limit", mebibyte, "random", false, true},
        {"plain one past, refused from its header", mebibyte + 1, "random", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProcess server("feed_server");
        auto conn = mustDial(server.url("/size?n=" + std::to_string(c.size) + "&fill=" + c.fill), c.compress);
        ASSERT_TRUE(conn);
        conn->setReadLimit(mebibyte);
        auto ctx = Context::withCancel(Context::background());
        std::string payload, error;
        // Preset to text so the binary check proves read stored the type.
        MessageType type = MessageType::text;
        bool ok = conn->read(*ctx, type, payload, error);
        if (c.delivered) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(static_cast<std::int64_t>(payload.size()), c.size);
            EXPECT_EQ(type, MessageType::binary);
            if (std::string(c.fill) == "zeros") {
                EXPECT_EQ(payload, std::string(payload.size(), '\0'));
            }
            conn->close(1000, "");
            EXPECT_EQ(server.line(), "closed 1000 ");
        } else {
            EXPECT_FALSE(ok);
            // Every refused case reports limit plus one, 1048576 + 1, whatever the actual size.
            EXPECT_EQ(error, "read limited at 1048577 bytes");
            EXPECT_EQ(server.line(), "closed 1009 read limited at 1048577 bytes");
            // Once refused, the connection gives no further messages.
            EXPECT_FALSE(conn->read(*ctx, type, payload, error));
        }
    }
}

// 67108864 bytes, 64 MiB, of zeros deflate to very little, so only the inflated count can stop it;
// inflation must halt just past the 1 MiB limit.
TEST(Read, CompressionBombStopsAtTheLimit) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/size?n=67108864&fill=zeros"));
    ASSERT_TRUE(conn);
    conn->setReadLimit(mebibyte);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, "read limited at 1048577 bytes");
    // 64 MiB were never held.
    EXPECT_LE(payload.capacity(), 4u * mebibyte);
    EXPECT_EQ(server.line(), "closed 1009 read limited at 1048577 bytes");
}

// No setReadLimit call, so the 32768-byte default applies and 32769 bytes is one over; the error's
// figure is again limit plus one.
TEST(Read, DefaultLimitIs32KiB) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/size?n=32769&fill=zeros"));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, "read limited at 32769 bytes");
}

// The reader blocks on a silent server; another thread cancels. The read
// ends at once and the socket goes without a close frame.
TEST(Read, CancellingThePendingReadEndsItAtOnce) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/silent"));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    // The first read of "hello" shows the connection is up before the blocking read starts.
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    ASSERT_EQ(payload, "hello");

    // The promise only shows the reader thread has started, not that it is already blocked.
    std::promise<void> reading;
    bool ok = true;
    std::thread reader([&] {
        reading.set_value();
        ok = conn->read(*ctx, type, payload, error);
    });
    reading.get_future().wait();
    auto start = std::chrono::steady_clock::now();
    ctx->cancel();
    reader.join();
    // Two seconds bounds "at once"; a read that ignored cancellation would block indefinitely on
    // the silent server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "failed to read frame header: context canceled");
    EXPECT_EQ(server.line(), "closed 1006 ");  // 1006: no close frame came

    start = std::chrono::steady_clock::now();
    // The socket is already gone, so close returns quickly with no handshake to wait for.
    conn->close(1000, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// The same silent server, but the other thread stops the read instead: the
// wait ends at once and the connection stays, so the close that follows
// reaches the server with its code.
TEST(Read, StoppingThePendingReadKeepsTheConnectionForItsClose) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/silent"));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    auto stop = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    // This read overload also takes a stop context watched alongside ctx; cancelling stop ends the
    // wait without dropping the socket.
    ASSERT_TRUE(conn->read(*ctx, stop.get(), type, payload, error)) << error;
    ASSERT_EQ(payload, "hello");

    std::promise<void> reading;
    bool ok = true;
    std::thread reader([&] {
        reading.set_value();
        ok = conn->read(*ctx, stop.get(), type, payload, error);
    });
    reading.get_future().wait();
    auto start = std::chrono::steady_clock::now();
    stop->cancel();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "read stopped");
    // The stop is sticky: a later read, even without the stop context, fails the same way.
    EXPECT_FALSE(conn->read(*ctx, type, payload, error)) << "a stopped connection reads no more";
    EXPECT_EQ(error, "read stopped");

    // The connection survived the stop, so this close is delivered and the server logs code 1000.
    conn->close(1000, "");
    EXPECT_EQ(server.line(), "closed 1000 ");
}

TEST(Read, AReadWithADoneContextFailsWithoutWaiting) {
    ServerProcess server("feed_server");
    auto conn = mustDial(server.url("/silent"));
    ASSERT_TRUE(conn);
    // The deadline is already 1 ms past when the read starts, so it fails before waiting and the
    // connection is dropped without a close frame, logged as 1006.
    auto ctx = Context::withDeadline(Context::background(), Context::Clock::now() - 1ms);
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, "failed to read frame header: context deadline exceeded");
    EXPECT_EQ(server.line(), "closed 1006 ");
}

}  // namespace
}  // namespace tarnel::ws
