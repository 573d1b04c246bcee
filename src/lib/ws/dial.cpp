/*
 * Turns a ws, wss, http or https URL into an open WebSocketConn. It parses the URL, maps the
 * scheme, and makes one random key for the whole dial. It then sends the upgrade request on a
 * fresh Transport for each hop. A redirect response with a Location replaces the URL and goes
 * round again; any other response is checked against the key and the offered compression. On
 * success the transport, with whatever bytes followed the response head, and an optional Inflater
 * are handed to the connection, and every failure carries the same prefix.
 */
#include <string>

#include "lib/text/quote.hpp"
#include "lib/ws/conn.hpp"
#include "lib/ws/handshake.hpp"
#include "lib/ws/transport.hpp"
#include "lib/ws/url.hpp"
#include "lib/ws/websocket_conn.hpp"

namespace tarnel::ws {

namespace {

// A redirect chain longer than this fails the dial; each hop is a new
// connection, all of them within the dial's deadline.
constexpr int maxRedirects = 10;

// ws and wss travel as http and https; false for any other scheme.
bool toHttpScheme(std::string& scheme) {
    // The scheme is rewritten in place, so after this a Url carries only http or https, and
    // roundTrip picks TLS by comparing it with https.
    if (scheme == "ws") scheme = "http";
    else if (scheme == "wss") scheme = "https";
    return scheme == "http" || scheme == "https";
}

// Sends the request on a fresh connection and reads the response head; bytes
// after the head stay in the transport's buffer.
bool roundTrip(Context& ctx, const Url& url, const std::string& request, Transport& transport, Response& response,
               std::string& error) {
    // Checked before anything is opened, so an empty hostname never reaches name resolution.
    if (url.hostname.empty()) {
        error = "no Host in request URL";
        return false;
    }
    const bool tls = url.scheme == "https";
    const std::string port = url.port.empty() ? (tls ? "443" : "80") : url.port;
    if (!transport.open(ctx, url.hostname, port, tls, error)) return false;
    std::string why;
    if (!transport.write(&ctx, std::nullopt, request.data(), request.size(), why)) {
        error = "write request: " + why;
        return false;
    }
    ReadBuffer& buffer = transport.buffer();
    while (true) {
        std::string_view bytes(reinterpret_cast<const char*>(buffer.head()), buffer.size());
        std::size_t end = findHeadEnd(bytes);
        if (end != std::string_view::npos) {
            if (!parseResponseHead(bytes.substr(0, end), response, error)) return false;
            // Only the head is consumed: frames the server sent right after the 101 stay buffered
            // for the WebSocketConn that takes over this transport.
            buffer.consume(end);
            return true;
        }
        // The whole head must fit the read buffer, so a server cannot make
        // the client hold more than 64 KiB of it.
        if (buffer.size() == ReadBuffer::capacity) {
            error = "response head larger than " + std::to_string(ReadBuffer::capacity) + " bytes";
            return false;
        }
        // The loop ends only with a complete head, a full buffer or a failed fill, so ctx alone
        // bounds how long a silent server is waited on.
        if (!transport.fill(&ctx, std::nullopt, nullptr, why)) {
            error = "read response: " + why;
            return false;
        }
    }
}

}  // namespace

DialResult dial(Context& ctx, std::string_view text, const DialOptions& options) {
    // The public overload draws its randomness through systemRandom; the other takes any
    // RandomSource, which is also handed on to the connection.
    return dial(ctx, text, options, systemRandom);
}

DialResult dial(Context& ctx, std::string_view text, const DialOptions& options, RandomSource random) {
    auto failed = [](std::string cause) { return DialResult{nullptr, "failed to WebSocket dial: " + cause}; };

    Url url;
    std::string error;
    if (!parseUrl(text, url, error)) return failed("failed to parse url: " + error);
    if (!toHttpScheme(url.scheme)) return failed("unexpected url scheme: " + text::quote(url.scheme));
    std::string key;
    // One key serves every hop of a redirect chain, and the final response is checked against it.
    if (!makeKey(key, error, random)) return failed(error);

    // Trace of the limit: redirects seen with the counter at 0 through 9 are followed, ten hops in
    // all; an eleventh, seen with the counter at 10, fails the dial.
    for (int redirects = 0;; ++redirects) {
        auto transport = Transport::make();
        Response response;
        if (!roundTrip(ctx, url, buildRequest(url, key, options), *transport, response, error)) {
            return failed("failed to send handshake request: " + error);
        }
        auto location = response.get("Location");
        // A redirect status without a Location falls through to checkResponse, which rejects it
        // for not being 101.
        if (isRedirect(response.status) && location) {
            if (redirects == maxRedirects) {
                return failed("failed to send handshake request: stopped after " + std::to_string(maxRedirects) +
                              " redirects");
            }
            Url next;
            // The Location is resolved against this hop's URL, not the first one, so relative hops
            // build on each other.
            if (!resolveReference(url, *location, next, error)) {
                return failed("failed to send handshake request: failed to parse Location header " +
                              text::quote(*location) + ": " + error);
            }
            if (!toHttpScheme(next.scheme)) {
                return failed("failed to send handshake request: unsupported protocol scheme " +
                              text::quote(next.scheme));
            }
            url = std::move(next);
            continue;
        }
        Negotiated negotiated;
        if (!checkResponse(response, key, options.compress, negotiated, error)) return failed(error);
        std::unique_ptr<Inflater> inflater;
        if (negotiated.deflate) {
            // Whether the server resets its compression context each message comes from the
            // negotiated parameters.
            inflater = std::make_unique<Inflater>(negotiated.serverNoContextTakeover);
            if (!inflater->ready()) return failed("failed to set up permessage-deflate: " + inflater->error());
        }
        return DialResult{std::make_unique<WebSocketConn>(std::move(transport), std::move(inflater), random), ""};
    }
}

}  // namespace tarnel::ws
