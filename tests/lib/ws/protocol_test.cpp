// Frames written byte by byte by a scripted server: what the client accepts,
// and what makes it close with 1002.

#include <gtest/gtest.h>

#include <chrono>

#include "deflate_helper.hpp"
#include "lib/ws/conn.hpp"
#include "lib/ws/websocket_conn.hpp"
#include "live.hpp"
#include "server_frame.hpp"
#include "server_process.hpp"

namespace tarnel::ws {
namespace {

using testing::Deflater;
using testing::mustDial;
using testing::queryEscape;
using testing::ServerProcess;
constexpr auto frame = testing::serverFrame;

// The upgrade response without its closing blank line; the accept value stays as the literal
// {accept} placeholder rather than one computed here.
const std::string plainHead =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: {accept}\r\n";
// The same response agreeing to permessage-deflate, which is what makes RSV1 legal and sends
// payloads through inflation in the cases that use it.
const std::string deflateHead = plainHead + "Sec-WebSocket-Extensions: permessage-deflate\r\n";

// Writes each byte as two lowercase hex digits, high nibble first, so frame bytes, NULs included,
// can travel as plain query text.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Builds the request path telling the raw server which handshake head to answer with and which
// frame bytes to write after it: the head percent-encoded, the frames hex-encoded.
std::string respond(const std::string& head, const std::string& frames) {
    return "/respond?head=" + queryEscape(head) + "&frames=" + hex(frames);
}

// Each case has the server send a bad frame sequence; the read must fail with the exact error, and
// that same text must come back as the reason of the client's 1002 close, reported on a server
// line starting with "close".
TEST(Protocol, ViolationsCloseWith1002) {
    struct Case {
        const char* name;
        std::string head;
        std::string frames;
        const char* error;
    };
    // clang-format off
    const Case cases[] = {
        {"masked frame", plainHead, std::string("\x81\x85\0\0\0\0hello", 11), "received masked frame from server"},
        {"rsv2", plainHead, frame(0xA1, "a"), "received header with unexpected rsv bits set"},
        {"rsv3", plainHead, frame(0x91, "a"), "received header with unexpected rsv bits set"},
        {"rsv1 without compression", plainHead, frame(0xC1, "a"),
         "received header with rsv1 set but compression was not negotiated"},
        {"opcode 3", plainHead, frame(0x83, ""), "received unknown opcode 3"},
        {"opcode 11", plainHead, frame(0x8B, ""), "received unknown opcode 11"},
        {"fragmented ping", plainHead, frame(0x09, ""), "received fragmented control frame"},
        {"ping of 126 bytes", plainHead, frame(0x89, std::string(126, 'p')),
         "received control frame payload with invalid length: 126"},
        {"continuation without a start", plainHead, frame(0x80, "a"),
         "received continuation frame without text or binary frame"},
        {"new message inside a fragmented one", plainHead, frame(0x01, "a") + frame(0x81, "b"),
         "received new data message without finishing the previous message"},
        {"close with one byte", plainHead, frame(0x88, std::string(1, '\x03')),
         "received close frame with a one-byte payload"},
        {"close with code 1005", plainHead, frame(0x88, "\x03\xED"), "received close frame with invalid status code 1005"},
        {"close with a reason that is not UTF-8", plainHead, frame(0x88, "\x03\xE8\xC3("),
         "received close frame with an invalid UTF-8 reason"},
        {"length with the top bit", plainHead, std::string("\x82\x7F\x80\0\0\0\0\0\0\0", 10),
         "received frame with a 64-bit length that has the top bit set"},
        {"corrupt compressed data", deflateHead, frame(0xC1, "\xFF\xFF\xFF"),
         "failed to inflate message: invalid block type"},
        {"rsv1 on a ping", deflateHead, frame(0xC9, ""), "received control frame with rsv1 set"},
        {"rsv1 on a continuation", deflateHead, frame(0x41, "") + frame(0xC0, ""),
         "received continuation frame with rsv1 set"},
    };
    // clang-format on
    ServerProcess server("raw_server");
    // One server process serves every case and each iteration dials a new connection; cases built
    // from literals pass explicit lengths so their NUL bytes survive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = mustDial(server.url(respond(c.head, c.frames)));
        ASSERT_TRUE(conn);
        auto ctx = Context::withCancel(Context::background());
        std::string payload, error;
        MessageType type;
        EXPECT_FALSE(conn->read(*ctx, type, payload, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(server.lineStartingWith("close"), std::string("close 1002 ") + c.error);
        conn->close(1000, "");  // already closed: sends nothing
    }
}

// The key takes the first draw; every mask after it fails.
int draws = 0;
// Fits the random-source shape dial takes: fill n bytes at out, or set error and return false.
// draws is never reset, so only the first call in the process reaches systemRandom.
bool keyThenNothing(unsigned char* out, std::size_t n, std::string& error) {
    if (draws++ == 0) return systemRandom(out, n, error);
    error = "entropy source failure";
    return false;
}

// The server's ping "hi" forces a pong, and every client frame needs a fresh mask, so the failing
// second draw surfaces inside the read, its error chaining the pong, mask and source messages.
TEST(Protocol, WithoutRandomBytesForTheMaskNothingIsWritten) {
    ServerProcess server("raw_server");
    auto ctx = Context::withCancel(Context::background());
    DialResult dialed =
        dial(*ctx, server.url(respond(plainHead, frame(0x89, "hi"))), testing::options(false), keyThenNothing);
    ASSERT_TRUE(dialed.conn) << dialed.error;
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(dialed.conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, "failed to write pong: failed to generate mask: entropy source failure");
    // Neither the pong nor a close frame with a predictable mask.
    EXPECT_EQ(server.lineStartingWith("pong", std::chrono::seconds(3)), std::nullopt);
    dialed.conn->close(1000, "");
}

// Order on the wire: text start "abc" with FIN clear, a ping, continuation "def", an unasked pong,
// final continuation "ghi", then a whole 300-byte binary message; the ping must be answered and
// the message kept intact.
TEST(Protocol, FragmentsAssembleAroundControlFrames) {
    ServerProcess server("raw_server");
    // The 300-byte payload is at least 126, so its frame takes the 16-bit extended length; the
    // others use the one-byte form.
    const std::string frames = frame(0x01, "abc") + frame(0x89, "hi") + frame(0x00, "def") + frame(0x8A, "unasked") +
                               frame(0x80, "ghi") + frame(0x82, std::string(300, 'x'));
    auto conn = mustDial(server.url(respond(plainHead, frames)), false);
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    EXPECT_EQ(payload, "abcdefghi");
    EXPECT_EQ(type, MessageType::text);
    EXPECT_EQ(server.lineStartingWith("pong"), "pong hi");
    // The next read yields the binary message, so the unasked pong produced no message of its own.
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    EXPECT_EQ(payload, std::string(300, 'x'));
    EXPECT_EQ(type, MessageType::binary);
    conn->close(1000, "");
    // A client close carries code 1000 and an empty reason, which the server prints with a
    // trailing space.
    EXPECT_EQ(server.lineStartingWith("close"), "close 1000 ");
}

// A compressed message split over three frames (RSV1 on the first only),
// then one that refers back into the first's window.
TEST(Protocol, CompressedFragmentsInflateAsOneMessage) {
    // One Deflater compresses both messages and keeps its window between them, so b only inflates
    // correctly with the state left from a.
    Deflater deflater;
    const std::string first = R"({"channel":"mimir","type":"update","data":{"key":"HALTCHAINGLOBAL","value":0}})";
    const std::string second = R"({"channel":"mimir","type":"update","data":{"key":"HALTCHAINGLOBAL","value":1}})";
    std::string a = deflater.compress(first);
    std::string b = deflater.compress(second);
    // The split takes 2 bytes, then 1, then the rest, which may be empty.
    ASSERT_GE(a.size(), 3u);
    // 0x41 starts a text message with RSV1 and no FIN, 0x00 and 0x80 continue and finish it
    // without RSV1, and 0xC1 is a whole compressed text message.
    const std::string frames =
        frame(0x41, a.substr(0, 2)) + frame(0x00, a.substr(2, 1)) + frame(0x80, a.substr(3)) + frame(0xC1, b);
    ServerProcess server("raw_server");
    auto conn = mustDial(server.url(respond(deflateHead, frames)));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    EXPECT_EQ(payload, first);
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    EXPECT_EQ(payload, second);
    conn->close(1000, "");
}

// An empty close and one with status 1000 and reason "going" (status as the first two bytes,
// big-endian) must each fail the read with a matching error and be answered with the same payload.
TEST(Protocol, ServerCloseIsAnsweredInKind) {
    struct Case {
        std::string closePayload;
        const char* error;
        const char* echo;
    };
    const Case cases[] = {
        {"", "received close frame without status", "close-empty"},
        {"\x03\xE8going", R"(received close frame: status = 1000 and reason = "going")", "close 1000 going"},
    };
    ServerProcess server("raw_server");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.echo);
        auto conn = mustDial(server.url(respond(plainHead, frame(0x88, c.closePayload))));
        ASSERT_TRUE(conn);
        auto ctx = Context::withCancel(Context::background());
        std::string payload, error;
        MessageType type;
        EXPECT_FALSE(conn->read(*ctx, type, payload, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(server.lineStartingWith("close"), c.echo);
    }
}

// The header announces 2 MiB and no payload follows: a client that waited
// for the payload before checking the limit would wait until the deadline.
TEST(Protocol, OversizedFrameIsRefusedFromItsHeader) {
    ServerProcess server("raw_server");
    auto conn = mustDial(server.url(respond(plainHead, std::string("\x82\x7F\0\0\0\0\0\x20\0\0", 10))));
    ASSERT_TRUE(conn);
    // The limit is 1 MiB while the header claims 2 MiB; the 5-second deadline bounds the run if
    // the client did wait.
    conn->setReadLimit(1048576);
    auto ctx = Context::withDeadline(Context::background(), Context::Clock::now() + std::chrono::seconds(5));
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    // The figure is the limit plus one, 1048576 + 1, not the announced size; the same text is the
    // reason of the 1009 close.
    EXPECT_EQ(error, "read limited at 1048577 bytes");
    EXPECT_EQ(server.lineStartingWith("close"), "close 1009 read limited at 1048577 bytes");
}

// Two 6-byte fragments make 12 bytes against a limit of 10, though neither alone exceeds it, so
// the check keeps a running total; the error again reports limit plus one, 11, not 12.
TEST(Protocol, FragmentsCountTowardsTheLimit) {
    ServerProcess server("raw_server");
    auto conn = mustDial(server.url(respond(plainHead, frame(0x01, "123456") + frame(0x80, "789012"))));
    ASSERT_TRUE(conn);
    conn->setReadLimit(10);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    EXPECT_FALSE(conn->read(*ctx, type, payload, error));
    EXPECT_EQ(error, "read limited at 11 bytes");
    EXPECT_EQ(server.lineStartingWith("close"), "close 1009 read limited at 11 bytes");
}

}  // namespace
}  // namespace tarnel::ws
