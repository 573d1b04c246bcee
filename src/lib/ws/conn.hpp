#pragma once
// A WebSocket client connection (RFC 6455) that only reads data messages,
// with per-message compression (RFC 7692), over TCP or TLS.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/context/context.hpp"

namespace tarnel::ws {

using context::Context;

struct DialOptions {
    std::string userAgent;  // the User-Agent header
    bool compress = false;  // offer permessage-deflate
};

enum class MessageType { text, binary };

class Conn {
public:
    virtual ~Conn() = default;

    // Messages larger than this, counted after inflating, end the connection
    // with close 1009 "read limited at <limit+1> bytes". Default 32 KiB.
    virtual void setReadLimit(std::int64_t bytes) = 0;

    // Waits for the next data message and fills `payload` with all of it.
    // Answers pings with pongs and a close frame with the same close while it
    // waits. Returns false (with a reason in `error`) once the connection is
    // closed, broken, cancelled through ctx, or over the limit; every later
    // read fails too. Cancelling ctx tears the connection down at once: the
    // socket goes without a close frame.
    bool read(Context& ctx, MessageType& type, std::string& payload, std::string& error) {
        return read(ctx, nullptr, type, payload, error);
    }

    // The same, where `stop` (may be null) ends the wait and keeps the
    // connection: once stop is done the read returns false with "read
    // stopped", and so does every later read, but close() still sends its
    // close frame and waits for the server's, skipping what is left of a
    // frame the stop cut short. A stop only ends waits for the server's
    // bytes: a pong or a close answer already begun is written whole.
    virtual bool read(Context& ctx, Context* stop, MessageType& type, std::string& payload, std::string& error) = 0;

    // Whether the next data message has come whole already, one final frame
    // in what has been received, so that the next read hands it over without
    // waiting on the network. A reader asks it to decide whether to go on
    // before it passes on what it holds. False when in doubt: a connection
    // that has ended, or one that cannot tell.
    virtual bool messageWaiting() const { return false; }

    // Sends a close frame with the status and reason (5 s to write it), waits
    // up to 5 s for the server's close frame while dropping data, and closes
    // the socket. Does nothing when the connection is already closed.
    virtual void close(int status, std::string_view reason) = 0;
};

struct DialResult {
    std::unique_ptr<Conn> conn;  // set on success
    std::string error;           // "failed to WebSocket dial: <cause>" otherwise
};

// Opens a connection to a ws, wss, http or https URL. The handshake (name
// resolution, TCP, TLS, redirects, HTTP upgrade) is bounded by ctx: its
// deadline or its cancellation fails the dial at once.
DialResult dial(Context& ctx, std::string_view url, const DialOptions& options);

}  // namespace tarnel::ws
