// A stopped read, on bytes held in memory: wherever in a frame the stop
// lands, the connection can still close with a frame of its own.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/context/context.hpp"
#include "lib/ws/memory_stream.hpp"
#include "lib/ws/websocket_conn.hpp"
#include "server_frame.hpp"

namespace tarnel::ws {
namespace {

// A zero mask: what the client writes can be read as it stands.
bool zeroMask(unsigned char* out, std::size_t n, std::string&) {
    std::memset(out, 0, n);
    return true;
}

constexpr auto frame = testing::serverFrame;

const std::string closeFrom1000("\x88\x82\0\0\0\0\x03\xE8", 8);  // masked, code 1000, no reason

TEST(Stop, AStoppedReadLeavesTheConnectionToCloseInKind) {
    const std::string before = frame(0x81, "before");
    const std::string big = frame(0x81, std::string(300, 'x'));
    const std::string ping = frame(0x89, "p");
    const std::string serverClose = frame(0x88, std::string("\x03\xE8", 2));
    struct Case {
        const char* name;
        std::string incoming;
        std::size_t firstPiece;  // the bytes there before the stop
        std::string written;     // what the client wrote back before its close
    };
    const Case cases[] = {
        {"between messages", before + big + serverClose, before.size(), ""},
        {"inside a frame header", before + big + serverClose, before.size() + 2, ""},
        {"inside a payload", before + big + serverClose, before.size() + 150, ""},
        {"inside a fragmented message", before + frame(0x01, "{") + frame(0x80, "}") + serverClose, before.size() + 3,
         ""},
        {"after a ping, which is answered", before + ping + big + serverClose, before.size() + ping.size() + 10,
         std::string("\x8A\x81\0\0\0\0p", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first read gets `before`, the second what is left of the first
        // piece; then the stop; the rest arrives only for the close.
        auto stream = std::make_unique<MemoryStream>(c.incoming, std::vector<std::size_t>{c.firstPiece, 4096});
        MemoryStream& memory = *stream;
        WebSocketConn conn(std::move(stream), nullptr, zeroMask);
        auto ctx = Context::withCancel(Context::background());
        auto stop = Context::withCancel(Context::background());
        std::string payload, error;
        MessageType type;
        ASSERT_TRUE(conn.read(*ctx, stop.get(), type, payload, error)) << error;
        EXPECT_EQ(payload, "before");
        stop->cancel();
        EXPECT_FALSE(conn.read(*ctx, stop.get(), type, payload, error));
        EXPECT_EQ(error, "read stopped");
        EXPECT_TRUE(memory.isOpen());

        conn.close(1000, "");
        EXPECT_EQ(memory.written(), c.written + closeFrom1000);
        EXPECT_FALSE(memory.isOpen());
    }
}

// A stop already done when the read begins: nothing is read, and the bytes
// in the buffer are still there for the close's wait.
TEST(Stop, AReadBegunAfterTheStopReadsNothing) {
    auto stream = std::make_unique<MemoryStream>(frame(0x81, "never"));
    MemoryStream& memory = *stream;
    WebSocketConn conn(std::move(stream), nullptr, zeroMask);
    auto ctx = Context::withCancel(Context::background());
    auto stop = Context::withCancel(Context::background());
    stop->cancel();
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn.read(*ctx, stop.get(), type, payload, error));
    EXPECT_EQ(payload, "");
    EXPECT_EQ(error, "read stopped");
    conn.close(1000, "");
    EXPECT_EQ(memory.written(), closeFrom1000);
}

}  // namespace
}  // namespace tarnel::ws
