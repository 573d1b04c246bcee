/*
 * Exercises the client side of the WebSocket opening handshake: deriving Sec-WebSocket-Accept from
 * a key, generating keys from a random source, building the request text, locating and parsing the
 * server's response head, and the final checks on that response. findHeadEnd's offset bounds the
 * text given to parseResponseHead, which fills a Response. checkResponse then validates that
 * Response against the key sent and whether compression was offered, producing a Negotiated result
 * or an error string.
 */
#include "lib/ws/handshake.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tarnel::ws {
namespace {

TEST(Handshake, AcceptIsDerivedFromTheKey) {
    // The example of RFC 6455, section 1.3.
    std::string accept, error;
    // acceptFor reports failure through its bool and error, so the assertion prints the error if
    // it fails.
    ASSERT_TRUE(acceptFor("dGhlIHNhbXBsZSBub25jZQ==", accept, error)) << error;
    EXPECT_EQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(Handshake, KeysAreSixteenRandomBytesInPaddedBase64) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string key, error;
        ASSERT_TRUE(makeKey(key, error)) << error;
        // Sixteen bytes encode to 24 Base64 characters. 16 = 5 * 3 + 1, so five full groups give
        // 20 characters, and the last byte gives two characters plus two padding signs.
        EXPECT_EQ(key.size(), 24u);
        EXPECT_EQ(key.substr(22), "==");
        seen.insert(key);
    }
    // All 100 keys must differ; any repeat would shrink the set below 100.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Handshake, AFailingRandomSourceFailsTheKey) {
    // This random source fills nothing and reports failure; it is passed as makeKey's optional
    // third argument.
    auto broken = [](unsigned char*, std::size_t, std::string& error) {
        error = "entropy source failure";
        return false;
    };
    std::string key, error;
    EXPECT_FALSE(makeKey(key, error, broken));
    // The source's own error is kept and prefixed with what was being generated.
    EXPECT_EQ(error, "failed to generate Sec-WebSocket-Key: entropy source failure");
}

TEST(Handshake, RequestCarriesTheFixedHeadersInCanonicalForm) {
    Url url;
    std::string error;
    // The request target must drop the fragment #x and keep the query, and Host must keep the IPv6
    // brackets and the port.
    ASSERT_TRUE(parseUrl("ws://[::1]:8080/tarnel?channels=swaps,mimir#x", url, error));
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string head =
        "GET /tarnel?channels=swaps,mimir HTTP/1.1\r\n"
        "Host: [::1]:8080\r\n"
        "User-Agent: mossgrove-tarnel/1.0.0\r\n"
        "Connection: Upgrade\r\n"
        "Upgrade: websocket\r\n"
        "Sec-Websocket-Version: 13\r\n"
        "Sec-Websocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // Header names are written in canonical form, such as Sec-Websocket-Key rather than
    // Sec-WebSocket-Key. The only difference the compression option makes is an extra Extensions
    // line before the blank line that ends the head.
    EXPECT_EQ(buildRequest(url, key, {"mossgrove-tarnel/1.0.0", false}), head + "\r\n");
    EXPECT_EQ(buildRequest(url, key, {"mossgrove-tarnel/1.0.0", true}),
              head + "Sec-Websocket-Extensions: permessage-deflate\r\n\r\n");
}

TEST(Handshake, ResponseHeadParsing) {
    const std::string head =
        "HTTP/1.1 101 Switching Protocols\r\n"
        "upgrade: websocket\r\n"
        "Connection: keep-alive\r\n"
        "CONNECTION: Upgrade\r\n"
        "X-Folded: first\r\n"
        "\t second\r\n"
        "\r\n"
        "\x81\x02hi";  // frame bytes after the head are not part of it
    // findHeadEnd returns the offset just past the blank line, here head.size() - 4 because four
    // frame bytes follow.
    std::size_t end = findHeadEnd(head);
    ASSERT_EQ(end, head.size() - 4);
    Response response;
    std::string error;
    // Only the text up to that offset is parsed, so the frame bytes after it are left for the
    // connection to read.
    ASSERT_TRUE(parseResponseHead(std::string_view(head).substr(0, end), response, error)) << error;
    EXPECT_EQ(response.status, 101);
    EXPECT_EQ(response.get("Upgrade"), "websocket");
    // Header names match without regard to case. Repeated headers are joined with a comma and a
    // space in the order received.
    EXPECT_EQ(response.get("connection"), "keep-alive, Upgrade");
    EXPECT_EQ(response.get("X-Folded"), "first second");
    // An absent header gives nullopt, not an empty string.
    EXPECT_EQ(response.get("Sec-WebSocket-Protocol"), std::nullopt);

    EXPECT_EQ(findHeadEnd("HTTP/1.1 101 OK\nA: b\n\nrest"), 22u);
    EXPECT_EQ(findHeadEnd("HTTP/1.1 101 OK\r\nA: b\r\n"), std::string_view::npos);
}

TEST(Handshake, FoldedValuesAreJoinedWithOneSpace) {
    struct Case {
        const char* lines;
        const char* value;
    };
    // Continuation lines start with a space or tab. Their outer blanks are trimmed, lines left
    // empty add nothing, and the rest are joined with single spaces. So an empty first value
    // followed by a blank continuation, then b, then c, yields "b c".
    const Case cases[] = {
        {"X: first\r\n\t second\r\n", "first second"},
        {"X:\r\n s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="},
        {"X: a \r\n  \r\n", "a"},
        {"X:\r\n \t\r\n  b\r\n c\r\n", "b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Response response;
        std::string error;
        ASSERT_TRUE(parseResponseHead(std::string("HTTP/1.1 101 OK\r\n") + c.lines, response, error)) << error;
        EXPECT_EQ(response.get("X"), c.value);
    }
}

TEST(Handshake, MalformedResponseHeads) {
    struct Case {
        const char* head;
        const char* error;
    };
    // A first line that is not an HTTP status line, or whose code is not exactly three digits (10
    // and 1010 both fail), is refused. So is a header line without a colon or with a space in its
    // name. The error quotes the offending line without its line ending.
    const Case cases[] = {
        {"SSH-2.0-OpenSSH\r\n\r\n", R"(malformed HTTP response "SSH-2.0-OpenSSH")"},
        {"HTTP/1.1 10\r\n\r\n", R"(malformed HTTP response "HTTP/1.1 10")"},
        {"HTTP/1.1 1010 Nope\r\n\r\n", R"(malformed HTTP response "HTTP/1.1 1010 Nope")"},
        {"HTTP/1.1 101\r\nno colon here\r\n\r\n", R"(malformed MIME header line: "no colon here")"},
        {"HTTP/1.1 101\r\nBad Name: x\r\n\r\n", R"(malformed MIME header line: "Bad Name: x")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        Response response;
        std::string error;
        EXPECT_FALSE(parseResponseHead(c.head, response, error));
        EXPECT_EQ(error, c.error);
    }
}

// The checks of a final answer, in their order; every row starts from a
// correct answer and changes one thing.
TEST(Handshake, ResponseChecks) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string good = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
    struct Case {
        const char* name;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        bool offered;
        const char* error;  // nullptr: accepted
        bool deflate;
        bool freshWindow;
    };
    // Starts from the three headers of a correct answer. Each extra pair replaces the entry with
    // the exactly matching name or, if none matches, is appended.
    auto base = [&](std::vector<std::pair<std::string, std::string>> extra) {
        std::vector<std::pair<std::string, std::string>> h = {
            {"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", good}};
        for (auto& e : extra) {
            bool replaced = false;
            for (auto& existing : h) {
                if (existing.first == e.first) {
                    existing.second = e.second;
                    replaced = true;
                }
            }
            if (!replaced) h.push_back(e);
        }
        return h;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", 101, base({}), false, nullptr, false, false},
        {"no extension answer runs uncompressed though offered", 101, base({}), true, nullptr, false, false},
        {"empty extension header", 101, base({{"Sec-WebSocket-Extensions", " "}}), true, nullptr, false, false},
        {"status", 200, base({}), false, "expected handshake response status code 101 but got 200", false, false},
        {"connection tokens ignore case and blanks", 101, base({{"Connection", "keep-alive ,  UPGRADE"}}), false,
         nullptr, false, false},
        {"connection", 101, base({{"Connection", "keep-alive"}}), false,
         R"(WebSocket protocol violation: Connection header "keep-alive" does not contain Upgrade)", false, false},
        {"connection absent", 101, {{"Upgrade", "websocket"}, {"Sec-WebSocket-Accept", good}}, false,
         R"(WebSocket protocol violation: Connection header "" does not contain Upgrade)", false, false},
        {"upgrade", 101, base({{"Upgrade", "h2c"}}), false,
         R"(WebSocket protocol violation: Upgrade header "h2c" does not contain websocket)", false, false},
        {"accept", 101, base({{"Sec-WebSocket-Accept", "x\"y"}}), false,
         R"(WebSocket protocol violation: invalid Sec-WebSocket-Accept "x\"y", key "dGhlIHNhbXBsZSBub25jZQ==")",
         false, false},
        {"subprotocol", 101, base({{"Sec-WebSocket-Protocol", "chat"}}), false,
         R"(WebSocket protocol violation: unexpected Sec-WebSocket-Protocol from server: "chat")", false, false},
        {"empty subprotocol", 101, base({{"Sec-WebSocket-Protocol", ""}}), false, nullptr, false, false},
        {"deflate", 101, base({{"Sec-WebSocket-Extensions", "permessage-deflate"}}), true, nullptr, true, false},
        {"deflate with parameters", 101,
         base({{"Sec-WebSocket-Extensions",
                "permessage-deflate; client_no_context_takeover;server_no_context_takeover; server_max_window_bits=10"}}),
         true, nullptr, true, true},
        {"deflate not offered", 101, base({{"Sec-WebSocket-Extensions", "permessage-deflate"}}), false,
         "WebSocket protcol violation: unsupported extensions from server: permessage-deflate", false, false},
        {"other extension", 101, base({{"Sec-WebSocket-Extensions", "x-webkit-deflate-frame; a=1"}}), true,
         "WebSocket protcol violation: unsupported extensions from server: x-webkit-deflate-frame; a=1", false,
         false},
        {"two extensions", 101, base({{"Sec-WebSocket-Extensions", "permessage-deflate, permessage-deflate"}}), true,
         "WebSocket protcol violation: unsupported extensions from server: permessage-deflate, permessage-deflate",
         false, false},
        {"names compare with case", 101, base({{"Sec-WebSocket-Extensions", "Permessage-Deflate"}}), true,
         "WebSocket protcol violation: unsupported extensions from server: Permessage-Deflate", false, false},
        {"control characters of an extension list never reach the screen", 101,
         base({{"Sec-WebSocket-Extensions", "x-\x1b[2J\xC2\x9B; a=\x07"}}), true,
         "WebSocket protcol violation: unsupported extensions from server: "
         "x-\xEF\xBF\xBD[2J\xEF\xBF\xBD; a=\xEF\xBF\xBD",
         false, false},
        {"unknown parameter", 101, base({{"Sec-WebSocket-Extensions", "permessage-deflate; foo"}}), true,
         R"(unsupported permessage-deflate parameter: "foo")", false, false},
        {"window bits without a value", 101, base({{"Sec-WebSocket-Extensions", "permessage-deflate; server_max_window_bits"}}),
         true, R"(unsupported permessage-deflate parameter: "server_max_window_bits")", false, false},
        {"client window bits", 101, base({{"Sec-WebSocket-Extensions", "permessage-deflate; client_max_window_bits=10"}}),
         true, R"(unsupported permessage-deflate parameter: "client_max_window_bits=10")", false, false},
        {"status comes first", 404, {}, true, "expected handshake response status code 101 but got 404", false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Response response;
        response.status = c.status;
        response.headers = c.headers;
        // Connection is split on commas, and each token is trimmed and compared without case; a
        // missing header is reported as an empty value. An empty Sec-WebSocket-Protocol is
        // accepted, but any named one is refused. The 404 row without headers shows the status is
        // judged before any header.
        Negotiated negotiated;
        std::string cause;
        // A blank Extensions answer means no extension. Otherwise exactly one permessage-deflate
        // entry is accepted, only in lower case and only if offered. Its parameters may be
        // client_no_context_takeover, server_no_context_takeover (which sets
        // serverNoContextTakeover) and server_max_window_bits with a value. Any other parameter, a
        // bare server_max_window_bits and client_max_window_bits are each refused by name. In a
        // refused list, each control character, including the two-byte C2 9B, becomes U+FFFD (EF
        // BF BD).
        bool ok = checkResponse(response, key, c.offered, negotiated, cause);
        if (c.error == nullptr) {
            ASSERT_TRUE(ok) << cause;
            // Negotiated is read only for accepted answers, where both the deflate and
            // fresh-window flags must match the row.
            EXPECT_EQ(negotiated.deflate, c.deflate);
            EXPECT_EQ(negotiated.serverNoContextTakeover, c.freshWindow);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(cause, c.error);
        }
    }
}

}  // namespace
}  // namespace tarnel::ws
