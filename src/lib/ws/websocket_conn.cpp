#include "lib/ws/websocket_conn.hpp"

#include <algorithm>
#include <chrono>

#include "lib/text/quote.hpp"

namespace tarnel::ws {

namespace {

// Writing a control frame and waiting for the peer's close each get 5 s.
constexpr auto closeTimeout = std::chrono::seconds(5);

}  // namespace

WebSocketConn::WebSocketConn(std::unique_ptr<Stream> transport, std::unique_ptr<Inflater> inflater, RandomSource random)
    : transport_(std::move(transport)), inflater_(std::move(inflater)), random_(random) {}

WebSocketConn::~WebSocketConn() { transport_->close(); }

void WebSocketConn::setReadLimit(std::int64_t bytes) { limit_ = bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes); }

bool WebSocketConn::fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
    transport_->close();
    return false;
}

// A fill that failed and left the stream open was stopped: the bytes read so
// far stay where they are (unread_ says how much of the frame is left), so
// that close() can still say goodbye. Any other failure has closed it.
bool WebSocketConn::lost(std::string why) {
    if (transport_->isOpen()) {
        stopped_ = true;
        return false;
    }
    return fail(std::move(why));
}

// Says why in a close frame, then gives the server up to 5 s to answer with
// its own close (data that still arrives is dropped) before the socket goes:
// closing at once could reset the connection and lose our close frame.
bool WebSocketConn::failWithClose(Context& ctx, int code, std::string why) {
    if (!failure_.empty()) return false;
    failure_ = why;
    std::string ignored;
    if (writeControl(&ctx, Opcode::close, closePayload(code, why), ignored)) {
        skipUntilClose(&ctx, Clock::now() + closeTimeout);
    }
    transport_->close();
    return false;
}

bool WebSocketConn::tooBig(Context& ctx) {
    return failWithClose(ctx, 1009, "read limited at " + std::to_string(limit_ + 1) + " bytes");
}

// Corrupt data breaks the protocol like any other bad frame; zlib running
// out of memory is this side's trouble, said with 1011.
bool WebSocketConn::inflateFailed(Context& ctx, Inflater::Result result) {
    switch (result) {
        case Inflater::Result::overLimit: return tooBig(ctx);
        case Inflater::Result::corrupt: return protocolError(ctx, "failed to inflate message: " + inflater_->error());
        default: return failWithClose(ctx, 1011, "failed to inflate message: " + inflater_->error());
    }
}

bool WebSocketConn::writeControl(Context* ctx, Opcode opcode, std::string_view payload, std::string& error) {
    // A predictable mask is what masking exists to prevent: without fresh
    // random bytes nothing is written.
    unsigned char mask[4];
    std::string why;
    if (!random_(mask, sizeof mask, why)) {
        error = "failed to generate mask: " + why;
        return false;
    }
    unsigned char frame[maxControlFrame];
    std::size_t n = encodeControlFrame(frame, opcode, payload, mask);
    return transport_->write(ctx, Clock::now() + closeTimeout, frame, n, error);
}

bool WebSocketConn::nextHeader(Context* ctx, Context* stop, FrameHeader& header,
                               std::optional<Clock::time_point> limit) {
    ReadBuffer& buffer = transport_->buffer();
    while (true) {
        std::size_t size = 0;
        switch (parseFrameHeader(buffer.head(), buffer.size(), header, size)) {
            case HeaderParse::ok:
                buffer.consume(size);
                unread_ = header.length;
                return true;
            case HeaderParse::badLength:
                if (ctx) return protocolError(*ctx, "received frame with a 64-bit length that has the top bit set");
                return fail("received frame with invalid length");
            case HeaderParse::needMore: break;
        }
        if (buffer.begin + maxFrameHeader > ReadBuffer::capacity) buffer.compact();
        std::string error;
        const bool filled = transport_->fill(ctx, limit, stop, error);
        if (!filled) return lost("failed to read frame header: " + error);
    }
}

bool WebSocketConn::readControlPayload(Context& ctx, Context* stop, const FrameHeader& header,
                                       std::string_view& payload) {
    ReadBuffer& buffer = transport_->buffer();
    std::size_t got = 0;
    while (got < header.length) {
        if (buffer.size() == 0) {
            std::string error;
            if (!transport_->fill(&ctx, std::nullopt, stop, error))
                return lost("failed to read frame payload: " + error);
        }
        std::size_t n = std::min<std::size_t>(buffer.size(), header.length - got);
        std::copy_n(buffer.head(), n, control_ + got);
        buffer.consume(n);
        unread_ -= n;
        got += n;
    }
    payload = std::string_view(reinterpret_cast<const char*>(control_), got);
    return true;
}

bool WebSocketConn::readData(Context& ctx, Context* stop, std::uint64_t length, bool compressed, std::string& payload) {
    ReadBuffer& buffer = transport_->buffer();
    while (length > 0) {
        if (buffer.size() == 0) {
            std::string error;
            if (!transport_->fill(&ctx, std::nullopt, stop, error))
                return lost("failed to read frame payload: " + error);
        }
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length));
        std::string_view piece(reinterpret_cast<const char*>(buffer.head()), n);
        if (compressed) {
            const Inflater::Result result = inflater_->write(piece, payload, limit_);
            if (result != Inflater::Result::ok) return inflateFailed(ctx, result);
        } else {
            payload.append(piece);
        }
        buffer.consume(n);
        unread_ -= n;
        length -= n;
    }
    return true;
}

bool WebSocketConn::finishCompressed(Context& ctx, std::string& payload) {
    const Inflater::Result result = inflater_->finish(payload, limit_);
    return result == Inflater::Result::ok || inflateFailed(ctx, result);
}

bool WebSocketConn::finishInBuffer(Context& ctx, std::size_t length, std::string& payload) {
    ReadBuffer& buffer = transport_->buffer();
    // The buffer's slack leaves room for the tail after any frame in it.
    const Inflater::Result result = inflater_->finishWhole(buffer.head(), length, payload, limit_);
    buffer.consume(length);
    unread_ -= length;
    return result == Inflater::Result::ok || inflateFailed(ctx, result);
}

bool WebSocketConn::handleControl(Context& ctx, Context* stop, const FrameHeader& header) {
    std::string_view payload;
    if (!readControlPayload(ctx, stop, header, payload)) return false;
    std::string error;
    switch (static_cast<Opcode>(header.opcode)) {
        case Opcode::ping:
            if (!writeControl(&ctx, Opcode::pong, payload, error)) return fail("failed to write pong: " + error);
            return true;
        case Opcode::pong: return true;
        default: break;
    }
    CloseFrame frame;
    if (!parseClosePayload(payload, frame, error)) return protocolError(ctx, error);
    // The same code and reason go back: the payload itself.
    std::string echo(payload);
    std::string why = frame.hasCode ? "received close frame: status = " + std::to_string(frame.code) +
                                          " and reason = " + text::quote(frame.reason)
                                    : "received close frame without status";
    failure_ = why;
    writeControl(&ctx, Opcode::close, echo, error);
    transport_->close();
    return false;
}

bool WebSocketConn::read(Context& ctx, Context* stop, MessageType& type, std::string& payload, std::string& error) {
    payload.clear();
    if (failure_.empty() && ctx.done()) fail("failed to read frame header: " + ctx.error());
    bool inMessage = false;
    bool compressed = false;
    while (failure_.empty() && !stopped_) {
        FrameHeader header;
        if (!nextHeader(&ctx, stop, header, std::nullopt)) break;
        if (header.masked) {
            protocolError(ctx, "received masked frame from server");
            break;
        }
        if (header.rsv2 || header.rsv3) {
            protocolError(ctx, "received header with unexpected rsv bits set");
            break;
        }
        switch (static_cast<Opcode>(header.opcode)) {
            case Opcode::close:
            case Opcode::ping:
            case Opcode::pong:
                if (!header.fin) {
                    protocolError(ctx, "received fragmented control frame");
                } else if (header.length > maxControlPayload) {
                    protocolError(
                        ctx, "received control frame payload with invalid length: " + std::to_string(header.length));
                } else if (header.rsv1) {
                    protocolError(ctx, "received control frame with rsv1 set");
                } else {
                    handleControl(ctx, stop, header);
                }
                continue;
            case Opcode::continuation:
                if (!inMessage) {
                    protocolError(ctx, "received continuation frame without text or binary frame");
                    continue;
                }
                if (header.rsv1) {
                    protocolError(ctx, "received continuation frame with rsv1 set");
                    continue;
                }
                break;
            case Opcode::text:
            case Opcode::binary:
                if (inMessage) {
                    protocolError(ctx, "received new data message without finishing the previous message");
                    continue;
                }
                if (header.rsv1 && !inflater_) {
                    protocolError(ctx, "received header with rsv1 set but compression was not negotiated");
                    continue;
                }
                inMessage = true;
                compressed = header.rsv1;
                type =
                    header.opcode == static_cast<std::uint8_t>(Opcode::text) ? MessageType::text : MessageType::binary;
                break;
            default: protocolError(ctx, "received unknown opcode " + std::to_string(header.opcode)); continue;
        }
        // An uncompressed frame says its size up front: refuse before reading it.
        if (!compressed && header.length > limit_ - payload.size()) {
            tooBig(ctx);
            break;
        }
        // A compressed message's last frame, all in the buffer already (the
        // usual case), is inflated where it lies.
        if (compressed && header.fin && header.length <= transport_->buffer().size()) {
            if (!finishInBuffer(ctx, static_cast<std::size_t>(header.length), payload)) break;
            return true;
        }
        if (!readData(ctx, stop, header.length, compressed, payload)) break;
        if (!header.fin) continue;
        if (compressed && !finishCompressed(ctx, payload)) break;
        return true;
    }
    error = failure_.empty() ? "read stopped" : failure_;
    return false;
}

// The rest of the frame that failed comes first: read as frames, its
// payload could pass for the server's close (or hide it).
void WebSocketConn::skipUntilClose(Context* ctx, Clock::time_point until) {
    ReadBuffer& buffer = transport_->buffer();
    while (true) {
        while (unread_ > 0) {
            std::string error;
            if (buffer.size() == 0 && !transport_->fill(ctx, until, nullptr, error)) return;
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), unread_));
            buffer.consume(n);
            unread_ -= n;
        }
        FrameHeader header;
        if (!nextHeader(ctx, nullptr, header, until)) return;
        if (header.opcode == static_cast<std::uint8_t>(Opcode::close)) return;
    }
}

bool WebSocketConn::messageWaiting() const {
    if (!failure_.empty() || unread_ != 0) return false;
    const ReadBuffer& buffer = transport_->buffer();
    FrameHeader header;
    std::size_t size = 0;
    if (parseFrameHeader(buffer.head(), buffer.size(), header, size) != HeaderParse::ok) return false;
    // A control frame first, or the first fragment of a message, may leave
    // the read waiting for more.
    const auto opcode = static_cast<Opcode>(header.opcode);
    if (!header.fin || (opcode != Opcode::text && opcode != Opcode::binary)) return false;
    return header.length <= buffer.size() - size;
}

void WebSocketConn::close(int status, std::string_view reason) {
    if (!failure_.empty() || !transport_->isOpen()) return;
    failure_ = "connection closed";
    std::string ignored;
    if (writeControl(nullptr, Opcode::close, closePayload(status, reason), ignored)) {
        skipUntilClose(nullptr, Clock::now() + closeTimeout);
    }
    transport_->close();
}

}  // namespace tarnel::ws
