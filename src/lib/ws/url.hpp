#pragma once
// The parts of a URL the dialer needs: scheme, host and port, and the
// request target. The fragment is parsed and never sent.

#include <string>
#include <string_view>

namespace tarnel::ws {

struct Url {
    std::string scheme;  // lower case; empty when the text has none
    bool hasAuthority = false;
    std::string host;      // as written after "//" without user info: "example.com:8080", "[::1]"
    std::string hostname;  // without brackets and port: "example.com", "::1"
    std::string port;      // digits, or empty
    std::string opaque;    // "ws:foo": what follows the scheme when there is no "//"
    std::string path;      // as written, percent escapes kept
    bool hasQuery = false;
    std::string query;  // as written, without the "?"
    std::string fragment;

    // Path ("/" when empty) and query as sent in the request line; bytes that
    // may not appear there raw are percent-encoded.
    std::string target() const;
    // The URL as text without its fragment, for messages.
    std::string str() const;
};

// Fills url from text; on failure, error reads `parse "<text>": <reason>`.
bool parseUrl(std::string_view text, Url& url, std::string& error);

// Resolves a reference such as a Location header against base (RFC 3986).
bool resolveReference(const Url& base, std::string_view reference, Url& out, std::string& error);

}  // namespace tarnel::ws
