// Whether the next message has come whole already: what a reader asks
// before it passes on the events it holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/ws/frame.hpp"
#include "lib/ws/memory_stream.hpp"
#include "lib/ws/websocket_conn.hpp"

namespace tarnel::ws {
namespace {

std::string frame(Opcode opcode, std::string_view payload, bool fin = true) {
    std::string out;
    appendServerFrameHeader(out, opcode, false, payload.size());
    if (!fin) out[0] = static_cast<char>(out[0] & 0x7f);
    out.append(payload);
    return out;
}

TEST(MessageWaiting, OnlyAWholeFinalDataFrameInHandCounts) {
    const std::string first = frame(Opcode::text, "first");
    struct Case {
        const char* name;
        std::string after;                // what the server sent after the first message
        std::vector<std::size_t> pieces;  // how the network hands the bytes over
        bool waiting;                     // once the first message is read
    };
    const std::string second = frame(Opcode::text, "second");
    const Case cases[] = {
        {"a text message that came with the first", second, {}, true},
        {"a binary one", frame(Opcode::binary, "\x01\x02"), {}, true},
        {"an empty one", frame(Opcode::text, ""), {}, true},
        {"nothing more yet", "", {}, false},
        {"a message of which only the header came", second, {first.size() + 2}, false},
        {"a message short of its last byte", second, {first.size() + second.size() - 1}, false},
        {"half a header", second, {first.size() + 1}, false},
        {"a message that came alone, in the next piece", second, {first.size(), second.size()}, false},
        {"a ping before the next message", frame(Opcode::ping, "") + second, {}, false},
        {"the first fragment of a message",
         frame(Opcode::text, "sec", false) + frame(Opcode::continuation, "ond"),
         {},
         false},
        {"a close", frame(Opcode::close, ""), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketConn conn(std::make_unique<MemoryStream>(first + c.after, c.pieces), nullptr);
        const auto ctx = Context::withCancel(Context::background());
        EXPECT_FALSE(conn.messageWaiting()) << "nothing has been received";
        MessageType type;
        std::string payload, error;
        ASSERT_TRUE(conn.read(*ctx, type, payload, error)) << error;
        ASSERT_EQ(payload, "first");
        EXPECT_EQ(conn.messageWaiting(), c.waiting);
    }
}

TEST(MessageWaiting, NeverOnceTheConnectionHasEnded) {
    // A masked frame from the server ends the connection; what lies behind
    // it is never read.
    std::string masked = frame(Opcode::text, "x");
    masked[1] = static_cast<char>(masked[1] | 0x80);
    masked.insert(2, 4, '\0');
    WebSocketConn conn(std::make_unique<MemoryStream>(masked + frame(Opcode::text, "after")), nullptr);
    const auto ctx = Context::withCancel(Context::background());
    MessageType type;
    std::string payload, error;
    EXPECT_FALSE(conn.read(*ctx, type, payload, error));
    EXPECT_FALSE(conn.messageWaiting());
}

}  // namespace
}  // namespace tarnel::ws
