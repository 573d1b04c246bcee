#pragma once
// The server side of the opening handshake: the client's request head, the
// checks that make it a WebSocket upgrade to the feed, the compression the
// two sides agree on, the channels asked for, and the answer to send.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/ws/headers.hpp"
#include "tarnel-sim/network/channels.hpp"

namespace tarnel::sim::server {

struct Request {
    std::string method;
    std::string target;
    std::string version;
    ws::Headers headers;

    std::optional<std::string> get(std::string_view name) const { return ws::headerValue(headers, name); }
};

// Parses a head up to and including its blank line.
bool parseRequest(std::string_view head, Request& request, std::string& error);

struct Deflate {
    bool on = false;
    bool keepWindow = true;  // false when the client asked server_no_context_takeover
    int windowBits = 15;     // server_max_window_bits when asked
    std::string answer;      // the Sec-WebSocket-Extensions value to send back
};

// Takes the first permessage-deflate offer whose parameters are all known
// and well formed; off when there is none.
Deflate negotiateDeflate(std::string_view offers);

struct Upgrade {
    int status = 0;        // 101 when the connection becomes a WebSocket
    std::string response;  // the whole answer head (and body, for a refusal)
    network::ChannelMask channels = 0;
    Deflate deflate;
};

// A refusal with a one-line plain-text reason.
std::string refusal(int status, std::string_view reason, std::string_view extraHeaders = {});

// Checks the request against the feed's path and builds the answer: 101 with
// Sec-WebSocket-Accept and the agreed extension, or 400, 404, 405 or 426
// with a one-line reason.
Upgrade answerUpgrade(const Request& request, std::string_view path);

}  // namespace tarnel::sim::server
