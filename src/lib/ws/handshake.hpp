#pragma once
// The HTTP side of the opening handshake: the request, the response head and
// the checks that make a 101 answer a usable WebSocket connection.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/ws/conn.hpp"
#include "lib/ws/headers.hpp"
#include "lib/ws/url.hpp"

namespace tarnel::ws {

// Fills out[0..n) with cryptographically random bytes, or says why not.
using RandomSource = bool (*)(unsigned char* out, std::size_t n, std::string& error);
bool systemRandom(unsigned char* out, std::size_t n, std::string& error);

// A fresh Sec-WebSocket-Key: 16 random bytes in padded base64. On failure the
// error is the dial cause "failed to generate Sec-WebSocket-Key: ...".
bool makeKey(std::string& key, std::string& error, RandomSource random = systemRandom);

// The Sec-WebSocket-Accept a server must answer to key; false (with
// OpenSSL's reason) when the digest cannot be computed.
bool acceptFor(std::string_view key, std::string& accept, std::string& error);

std::string buildRequest(const Url& url, std::string_view key, const DialOptions& options);

struct Response {
    int status = 0;
    Headers headers;

    std::optional<std::string> get(std::string_view name) const { return headerValue(headers, name); }
};

// Offset just past the blank line that ends the response head, or npos.
std::size_t findHeadEnd(std::string_view bytes);

// Parses a head (status line and header lines) as found by findHeadEnd.
bool parseResponseHead(std::string_view head, Response& response, std::string& error);

inline bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Negotiated {
    bool deflate = false;
    bool serverNoContextTakeover = false;
};

// Runs the checks on a final (non-redirect) answer in their fixed order. On
// failure, cause is the text that follows "failed to WebSocket dial: ".
bool checkResponse(const Response& response, std::string_view key, bool offeredDeflate, Negotiated& negotiated,
                   std::string& cause);

}  // namespace tarnel::ws
