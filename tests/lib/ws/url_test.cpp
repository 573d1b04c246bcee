/*
 * Checks that parseUrl splits a URL into scheme, Host header, hostname, port and request target,
 * and that it reports why text will not parse. It also checks resolveReference, which resolves a
 * location against a base Url, keeping or replacing the base's parts depending on the reference.
 */
#include "lib/ws/url.hpp"

#include <gtest/gtest.h>

namespace tarnel::ws {
namespace {

TEST(Url, PartsAndRequestTarget) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;      // Host header
        const char* hostname;  // what is resolved and verified
        const char* port;
        const char* target;
    };
    // clang-format off
    const Case cases[] = {
        {"ws://example.com/feed?channels=swaps,pools", "ws", "example.com", "example.com", "", "/feed?channels=swaps,pools"},
        {"wss://example.com", "wss", "example.com", "example.com", "", "/"},
        {"WS://Example.com:8080/a", "ws", "Example.com:8080", "Example.com", "8080", "/a"},
        {"ws://example.com/a#fragment-never-sent", "ws", "example.com", "example.com", "", "/a"},
        {"ws://[::1]:9000/x", "ws", "[::1]:9000", "::1", "9000", "/x"},
        {"ws://[fe80::1%25eth0]/", "ws", "[fe80::1%25eth0]", "fe80::1%eth0", "", "/"},
        {"ws://user:secret@example.com/", "ws", "example.com", "example.com", "", "/"},
        {"ws://h/path with space", "ws", "h", "h", "", "/path%20with%20space"},
        {"ws://h?x=1?channels=swaps", "ws", "h", "h", "", "/?x=1?channels=swaps"},
        {"ws://h/feed?channels=", "ws", "h", "h", "", "/feed?channels="},
        {"http://h/%41b", "http", "h", "h", "", "/%41b"},
        {"example.com/feed", "", "", "", "", "example.com/feed"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh Url per case, so no field is left over from the previous case.
        Url url;
        std::string error;
        // ASSERT rather than EXPECT: if parsing fails, the fields below mean nothing for this
        // case.
        ASSERT_TRUE(parseUrl(c.text, url, error)) << error;
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.hostname, c.hostname);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.target(), c.target);
    }
}

TEST(Url, UnparsableTextSaysWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ws://exa\nmple.com/", R"(parse "ws://exa\nmple.com/": invalid control character in URL)"},
        {"ws://example.com/\x7f", R"(parse "ws://example.com/\x7f": invalid control character in URL)"},
        {"::", R"(parse "::": missing protocol scheme)"},
        {":8080/feed", R"(parse ":8080/feed": missing protocol scheme)"},
        {"ws://host:port/", R"(parse "ws://host:port/": invalid port ":port" after host)"},
        {"ws://host:99999/", R"(parse "ws://host:99999/": invalid port ":99999" after host)"},
        {"ws://host/%zz", R"(parse "ws://host/%zz": invalid URL escape "%zz")"},
        {"ws://host/a%4", R"(parse "ws://host/a%4": invalid URL escape "%4")"},
        {"ws://host/#%g1", R"(parse "ws://host/#%g1": invalid URL escape "%g1")"},
        {"ws://[::1/", R"(parse "ws://[::1/": missing ']' in host)"},
        {"ws://[::1]x/", R"(parse "ws://[::1]x/": invalid port "x" after host)"},
        {"ws://[nope]/", R"(parse "ws://[nope]/": invalid IPv6 address "nope")"},
        {"ws://ho st/", R"(parse "ws://ho st/": invalid character " " in host name)"},
        {"a:b/c", nullptr},  // a scheme "a" with an opaque part: parses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Url url;
        std::string error;
        // The result is kept apart from the checks, so the cases that must parse and those that
        // must not share one loop.
        bool ok = parseUrl(c.text, url, error);
        // A null error marks text that must parse, here "a:b/c".
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            // The message quotes the whole input, then gives the reason: for example, a port out
            // of range or not a number is shown with its colon.
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(Url, LocationsResolveAgainstTheCurrentUrl) {
    struct Case {
        const char* location;
        const char* resolved;
    };
    // clang-format off
    const Case cases[] = {
        {"/c", "http://h:1/c"},
        {"c", "http://h:1/a/c"},
        {"../c?x=1", "http://h:1/c?x=1"},
        {"./", "http://h:1/a/"},
        {"../../../c", "http://h:1/c"},
        {"//other:2/d", "http://other:2/d"},
        {"ws://x/y/../z", "ws://x/z"},
        {"?z", "http://h:1/a/b?z"},
        {"", "http://h:1/a/b?q"},
        {"#top", "http://h:1/a/b?q"},
    };
    // clang-format on
    Url base;
    std::string error;
    // Every case resolves against this base. "c" replaces the last segment b and gives /a/c, while
    // "../../../c" stops at the root and gives /c. "" and "#top" both give the base back, still
    // with ?q.
    ASSERT_TRUE(parseUrl("http://h:1/a/b?q", base, error));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // A fresh output per reference, so no part of one result leaks into the next.
        Url out;
        ASSERT_TRUE(resolveReference(base, c.location, out, error)) << error;
        EXPECT_EQ(out.str(), c.resolved);
    }
    Url out;
    // A reference that does not parse makes resolveReference fail, and the error quotes the
    // reference only, not the base.
    EXPECT_FALSE(resolveReference(base, "/%zz", out, error));
    EXPECT_EQ(error, R"(parse "/%zz": invalid URL escape "%zz")");
}

TEST(Url, HostOfAResolvedLocationReplacesTheOldOne) {
    Url base, out;
    std::string error;
    // A network-path reference ("//host:port/path") keeps the base scheme, https here, but its
    // host and port replace the base's entirely. The brackets around [::1] stay out of hostname.
    ASSERT_TRUE(parseUrl("https://old.example:8443/x", base, error));
    ASSERT_TRUE(resolveReference(base, "//[::1]:9/y", out, error)) << error;
    EXPECT_EQ(out.scheme, "https");
    EXPECT_EQ(out.hostname, "::1");
    EXPECT_EQ(out.port, "9");
    EXPECT_EQ(out.target(), "/y");
}

}  // namespace
}  // namespace tarnel::ws
