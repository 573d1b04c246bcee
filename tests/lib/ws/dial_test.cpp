// Dialing scripted servers that misbehave in one way each.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "lib/ws/conn.hpp"
#include "live.hpp"
#include "server_process.hpp"

namespace tarnel::ws {
namespace {

using testing::dialError;
using testing::mustDial;
using testing::options;
using testing::queryEscape;
using testing::ServerProcess;
using namespace std::chrono_literals;

// The head that the succeeding cases build on; each case appends one header to it, so that header
// alone decides the outcome.
const std::string goodHead =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: {accept}\r\n";

// The head is query-escaped because it holds CR LF and spaces; framesHex goes in as given and may
// be empty.
std::string respond(const std::string& head, const std::string& framesHex = "") {
    return "/respond?head=" + queryEscape(head) + "&frames=" + framesHex;
}

TEST(Dial, UnusableUrlsFailBeforeAnythingIsSent) {
    struct Case {
        const char* url;
        const char* error;
    };
    // clang-format off
    const Case cases[] = {
        {"ftp://127.0.0.1:1/", R"(failed to WebSocket dial: unexpected url scheme: "ftp")"},
        {"localhost:8080/feed", R"(failed to WebSocket dial: unexpected url scheme: "localhost")"},
        {"127.0.0.1:1/feed", R"(failed to WebSocket dial: failed to parse url: parse "127.0.0.1:1/feed": first path segment in URL cannot contain colon)"},
        {"localhost/feed", R"(failed to WebSocket dial: unexpected url scheme: "")"},
        {"", R"(failed to WebSocket dial: unexpected url scheme: "")"},
        {"ws://[::1", R"(failed to WebSocket dial: failed to parse url: parse "ws://[::1": missing ']' in host)"},
        {":1/feed", R"(failed to WebSocket dial: failed to parse url: parse ":1/feed": missing protocol scheme)"},
        {"ws://host:http/", R"(failed to WebSocket dial: failed to parse url: parse "ws://host:http/": invalid port ":http" after host)"},
        {"wss://a\tb/", R"(failed to WebSocket dial: failed to parse url: parse "wss://a\tb/": invalid control character in URL)"},
        {"ws:opaque", "failed to WebSocket dial: failed to send handshake request: no Host in request URL"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The whole message is compared, so any change in wording or quoting of the dial's errors
        // must be matched here.
        EXPECT_EQ(dialError(c.url), c.error);
    }
}

TEST(Dial, HandshakeAnswersThatAreRefused) {
    ServerProcess server("raw_server");
    const std::string status = "HTTP/1.1 101 Switching Protocols\r\n";
    const std::string accept = "Sec-WebSocket-Accept: {accept}\r\n";
    struct Case {
        const char* name;
        // Header names match regardless of case and repeated lines combine, which is why "header
        // lines combine" passes with keep-alive on one Connection line and upgrade on another.
        std::string head;
        // Whether the client offers permessage-deflate; "deflate not offered" turns it off, so the
        // extension in the answer is unsolicited.
        bool compress;
        std::string error;  // after "failed to WebSocket dial: "; "{key}" is the key sent
    };
    // clang-format off
    const Case cases[] = {
        {"status 200", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", true,
         "expected handshake response status code 101 but got 200"},
        {"redirect status without Location", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n", true,
         "expected handshake response status code 101 but got 302"},
        {"no upgrade in Connection", status + "Upgrade: websocket\r\nConnection: keep-alive\r\n" + accept, true,
         R"(WebSocket protocol violation: Connection header "keep-alive" does not contain Upgrade)"},
        {"other protocol in Upgrade", status + "Upgrade: h2c\r\nConnection: Upgrade\r\n" + accept, true,
         R"(WebSocket protocol violation: Upgrade header "h2c" does not contain websocket)"},
        {"wrong accept", status + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: x\r\n", true,
         R"(WebSocket protocol violation: invalid Sec-WebSocket-Accept "x", key "{key}")"},
        {"subprotocol", goodHead + "Sec-WebSocket-Protocol: chat\r\n", true,
         R"(WebSocket protocol violation: unexpected Sec-WebSocket-Protocol from server: "chat")"},
        {"deflate not offered", goodHead + "Sec-WebSocket-Extensions: permessage-deflate\r\n", false,
         "WebSocket protcol violation: unsupported extensions from server: permessage-deflate"},
        {"unknown parameter", goodHead + "Sec-WebSocket-Extensions: permessage-deflate; foo\r\n", true,
         R"(unsupported permessage-deflate parameter: "foo")"},
        {"header lines combine", status + "Upgrade: websocket\r\nconnection: keep-alive\r\nCONNECTION: upgrade\r\n" + accept,
         true, ""},
        {"deflate with accepted parameters",
         goodHead + "Sec-WebSocket-Extensions: permessage-deflate; server_no_context_takeover; server_max_window_bits=10\r\n",
         true, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = dialError(server.url(respond(c.head)), c.compress);
        // The server reports the key it received on a line starting with "key "; substr(4) drops
        // that prefix.
        auto key = server.lineStartingWith("key ");
        ASSERT_TRUE(key);
        std::string expected = c.error;
        // Replaces only the first "{key}"; 5 is its length.
        if (auto at = expected.find("{key}"); at != std::string::npos) expected.replace(at, 5, key->substr(4));
        // An empty expected error means the dial must succeed and yield no error text.
        EXPECT_EQ(error, expected.empty() ? "" : "failed to WebSocket dial: " + expected);
    }
}

TEST(Dial, BracketedIpv6Literal) {
    // The server listens on ::1, and the URL host is bracketed as an IPv6 literal must be, yet the
    // server sees the plain path.
    ServerProcess server("raw_server", {"--host", "::1"});
    auto conn = mustDial(server.url("/hop/0", "ws", "[::1]"));
    ASSERT_TRUE(conn);
    EXPECT_EQ(server.lineStartingWith("request "), "request /hop/0");
    conn->close(1000, "");
    // A close with code 1000 and an empty reason is reported as "close 1000 ", the trailing space
    // standing before the empty reason.
    EXPECT_EQ(server.lineStartingWith("close"), "close 1000 ");
}

TEST(Dial, NamesAreLookedUp) {
    ServerProcess server("raw_server");
    // "localhost" must be resolved by name rather than parsed as an address.
    auto conn = mustDial(server.url("/hop/0", "ws", "localhost"));
    ASSERT_TRUE(conn);
    conn->close(1000, "");
    EXPECT_EQ(server.lineStartingWith("close"), "close 1000 ");
}

TEST(Dial, ResponseHeadIsBounded) {
    ServerProcess server("raw_server");
    // The head sent for /huge is longer than the 65536-byte limit, so the dial fails rather than
    // reading on.
    EXPECT_EQ(dialError(server.url("/huge")),
              "failed to WebSocket dial: failed to send handshake request: response head larger than 65536 bytes");
}

TEST(Dial, BytesAfterTheHeadAreTheFirstFrames) {
    ServerProcess server("raw_server");
    // "hello" as a text frame, written together with the head.
    auto conn = mustDial(server.url(respond(goodHead, "810568656c6c6f")));
    ASSERT_TRUE(conn);
    // This context is never cancelled, so the read waits only for the frame.
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
    EXPECT_EQ(payload, "hello");
    conn->close(1000, "");
    EXPECT_EQ(server.lineStartingWith("close"), "close 1000 ");
}

TEST(Dial, RedirectsAreFollowed) {
    ServerProcess server("raw_server");
    // An absolute http URL to the same server, for the 307 case: redirects may point to http as
    // well as ws URLs.
    const std::string hop0 = "http://127.0.0.1:" + std::to_string(server.port()) + "/hop/0";
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> requests;  // what the server saw, in order
    };
    // clang-format off
    const Case cases[] = {
        {"302, relative", "/redirect?status=302&to=hop/0", {"/redirect?status=302&to=hop/0", "/hop/0"}},
        {"301 to a ws URL", "/redirect?status=301&to=" + queryEscape("ws://127.0.0.1:" + std::to_string(server.port()) + "/hop/0"),
         {"", "/hop/0"}},
        {"303", "/redirect?status=303&to=/hop/0", {"", "/hop/0"}},
        {"307 to an http URL", "/redirect?status=307&to=" + queryEscape(hop0), {"", "/hop/0"}},
        {"308 with dot segments", "/redirect?status=308&to=" + queryEscape("/a/../hop/0"), {"", "/hop/0"}},
        {"ten in a row", "/hop/10",
         {"/hop/10", "/hop/9", "/hop/8", "/hop/7", "/hop/6", "/hop/5", "/hop/4", "/hop/3", "/hop/2", "/hop/1", "/hop/0"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each path leads by redirects to /hop/0; for "ten in a row", /hop/10 goes down one hop at
        // a time, so the server logs eleven requests.
        auto conn = mustDial(server.url(c.path));
        ASSERT_TRUE(conn);
        // Every logged request is consumed in order, checked or not, so the next case starts
        // reading after them.
        for (const auto& expected : c.requests) {
            auto seen = server.lineStartingWith("request ");
            ASSERT_TRUE(seen);
            // An empty entry consumes the request line without comparing it.
            if (!expected.empty()) {
                EXPECT_EQ(*seen, "request " + expected);
            }
        }
        auto ctx = Context::withCancel(Context::background());
        std::string payload, error;
        MessageType type;
        ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
        // Only the final hop answers with "arrived", so this message shows the connection ended at
        // /hop/0.
        EXPECT_EQ(payload, "arrived");
        conn->close(1000, "");
        EXPECT_EQ(server.lineStartingWith("close"), "close 1000 ");
    }
}

TEST(Dial, RedirectFailures) {
    ServerProcess server("raw_server");
    struct Case {
        std::string path;
        std::string error;
    };
    // Eleven hops go one past the ten that "ten in a row" uses; an ftp target and an invalid
    // percent escape in Location fail as well.
    const Case cases[] = {
        {"/hop/11", "failed to WebSocket dial: failed to send handshake request: stopped after 10 redirects"},
        {"/redirect?status=302&to=" + queryEscape("ftp://127.0.0.1/x"),
         R"(failed to WebSocket dial: failed to send handshake request: unsupported protocol scheme "ftp")"},
        {"/redirect?status=302&to=" + queryEscape("/%zz"),
         R"(failed to WebSocket dial: failed to send handshake request: failed to parse Location header "/%zz": parse "/%zz": invalid URL escape "%zz")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dialError(server.url(c.path)), c.error);
    }
}

TEST(Dial, RefusedConnection) {
    // A port that was free a moment ago.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is 0 in the zeroed addr, so bind picks a free port, which getsockname then reports.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    // Closing the socket leaves nothing listening on that port, so the dial is refused.
    close(fd);
    // The message carries host:port and the system's text for a refused connection.
    EXPECT_EQ(dialError("ws://127.0.0.1:" + std::to_string(port) + "/"),
              "failed to WebSocket dial: failed to send handshake request: connect to 127.0.0.1:" +
                  std::to_string(port) + ": Connection refused");
}

TEST(Dial, DeadlineBoundsTheHandshake) {
    ServerProcess server("raw_server");
    auto start = std::chrono::steady_clock::now();
    // /hang never answers, so only this deadline, 300 ms after start, can end the dial.
    auto ctx = Context::withDeadline(Context::background(), start + 300ms);
    DialResult result = dial(*ctx, server.url("/hang"), options(true));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.conn);
    EXPECT_EQ(result.error,
              "failed to WebSocket dial: failed to send handshake request: read response: context deadline exceeded");
    // The lower bound shows the dial did not fail early; the upper bound leaves room for a slow
    // machine while still showing the deadline ended it.
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 3s);
}

TEST(Dial, CancellingFromAnotherThreadEndsThePendingDial) {
    ServerProcess server("raw_server");
    auto ctx = Context::withCancel(Context::background());
    // Cancels from another thread once the server has logged the request, so the cancel lands
    // while the dial is blocked reading the response.
    std::thread canceller([&] {
        // Once the server has the request, the dial waits for an answer that never comes.
        EXPECT_TRUE(server.lineStartingWith("request /hang"));
        ctx->cancel();
    });
    auto start = std::chrono::steady_clock::now();
    DialResult result = dial(*ctx, server.url("/hang"), options(true));
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Joined before the checks, so the thread's expectation has been recorded and its captures are
    // still alive.
    canceller.join();
    EXPECT_FALSE(result.conn);
    EXPECT_EQ(result.error,
              "failed to WebSocket dial: failed to send handshake request: read response: context canceled");
    // Only an upper bound: when the cancel comes depends on when the server logs the request.
    EXPECT_LT(elapsed, 3s);
}

TEST(Dial, AnAlreadyCancelledContextConnectsNowhere) {
    auto ctx = Context::withCancel(Context::background());
    ctx->cancel();
    // With the context already cancelled, a host name stops at the lookup step and a literal
    // address at the connect step, both reporting "context canceled".
    EXPECT_EQ(dial(*ctx, "ws://localhost:1/", options(true)).error,
              "failed to WebSocket dial: failed to send handshake request: lookup localhost: context canceled");
    EXPECT_EQ(dial(*ctx, "ws://127.0.0.1:1/", options(true)).error,
              "failed to WebSocket dial: failed to send handshake request: connect to 127.0.0.1:1: context canceled");
}

}  // namespace
}  // namespace tarnel::ws
