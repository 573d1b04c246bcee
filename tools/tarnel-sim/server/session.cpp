/*
 * Serves one client over a WebSocket. It reads the HTTP upgrade and answers it, then sends frames
 * from a finished recording, from a generated or replayed source paced by rate, or from a live
 * feed that pushes envelopes through relay. Outgoing bytes gather in pending_, and flush keeps one
 * async_write in flight whose completion calls pump, so events are made no faster than the socket
 * drains. State goes from handshake to open, to closing once the server sends a close, and to
 * closed. Every handler holds shared_from_this, so the session lives while any read, write or
 * timer is pending.
 */
#include "tarnel-sim/server/session.hpp"

#include "lib/ws/frame.hpp"

namespace tarnel::sim::server {

namespace {

constexpr std::size_t chunkSize = 64 * 1024;
// A request head that grows past this size without its blank line is refused with 431.
constexpr std::size_t maxHead = 16 * 1024;
// Frames are handed to the socket in batches of about this size.
constexpr std::size_t batchBytes = 64 * 1024;
// The client sends nothing worth keeping; its messages are read and dropped.
constexpr std::uint64_t maxClientMessage = 1 << 20;
// A relayed feed waits for no client: one that falls this far behind it is
// closed rather than held in memory without end.
constexpr std::size_t maxRelayBehind = 16 << 20;

constexpr auto handshakeTime = std::chrono::seconds(10);
constexpr auto closeTime = std::chrono::seconds(5);
constexpr auto lingerTime = std::chrono::seconds(2);

}  // namespace

Session::Session(asio::ip::tcp::socket socket, const Settings& settings)
    : socket_(std::move(socket)),
      settings_(settings),
      pace_(socket_.get_executor()),
      deadline_(socket_.get_executor()),
      chunk_(new unsigned char[chunkSize]) {
    // The peer may already be gone, so errors go into ec and the log label falls back to "client".
    std::error_code ec;
    const auto remote = socket_.remote_endpoint(ec);
    peer_ = ec ? "client" : remote.address().to_string() + ":" + std::to_string(remote.port());
    // With no Nagle delay, small frames and pongs go out at once instead of waiting to be
    // coalesced.
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

Session::~Session() { dropRecording(); }

// A stream cut short is no use to anyone: free what was recorded of it.
void Session::dropRecording() {
    if (!recording_) return;
    recording_ = false;
    settings_.recordings->abandon(key_);
}

void Session::say(const std::string& line) const {
    if (settings_.log) settings_.log(peer_ + " " + line);
}

void Session::start() {
    deadline_.expires_after(handshakeTime);
    // Closing the socket fails the pending read, whose handler returns, so the last handle on the
    // session is released.
    deadline_.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec && self->state_ == State::handshake) {
            std::error_code ignored;
            self->socket_.close(ignored);
        }
    });
    readHead();
}

void Session::readHead() {
    socket_.async_read_some(asio::buffer(chunk_.get(), chunkSize),
                            [self = shared_from_this()](std::error_code ec, std::size_t n) {
                                if (ec) return;
                                self->in_.append(reinterpret_cast<const char*>(self->chunk_.get()), n);
                                // The head is complete once a blank line is seen. Bytes after it
                                // are already WebSocket frames and stay in in_ for upgrade.
                                if (self->in_.find("\r\n\r\n") != std::string::npos) return self->upgrade();
                                if (self->in_.size() > maxHead) {
                                    self->state_ = State::closed;
                                    self->pending_ = refusal(431, "request head too large");
                                    self->closeAfterWrite_ = true;
                                    self->flush();
                                    // The session is closed but keeps reading, so the client's
                                    // leftover bytes are drained and dropped.
                                    return self->readFrames();
                                }
                                self->readHead();
                            });
}

void Session::upgrade() {
    // end includes the four terminating bytes, so erasing up to it leaves only frames in in_.
    const std::size_t end = in_.find("\r\n\r\n") + 4;
    Request request;
    std::string error;
    Upgrade up;
    if (!parseRequest(std::string_view(in_).substr(0, end), request, error)) {
        up.status = 400;
        up.response = refusal(400, error);
    } else {
        up = answerUpgrade(request, settings_.path);
    }
    if (up.status == 101) {
        // Uncompressed streams get fixed window values, so every uncompressed request with the
        // same channels shares one key.
        key_ = StreamKey{up.channels, up.deflate.on, up.deflate.on ? up.deflate.keepWindow : true,
                         up.deflate.on ? up.deflate.windowBits : 15};
        // Only a count or a replayed file makes the stream end, so only those streams are looked
        // up or recorded; a live relay never is.
        const bool bounded = !settings_.live && (settings_.count != 0 || !settings_.replay.empty());
        if (bounded && settings_.recordings) played_ = settings_.recordings->find(key_);
        if (settings_.live) {
            relayed_.emplace(up.channels);
        } else if (!played_) {
            source_ = settings_.replay.empty() ? network::generatedSource(settings_.seed, up.channels)
                                               : network::replaySource(settings_.replay, up.channels, error);
            if (!source_) {
                say("refused: " + error);
                up.status = 500;
                up.response = refusal(500, error);
            } else if (bounded && settings_.recordings && key_.channels != 0) {
                recording_ = settings_.recordings->start(key_);
            }
        }
    }
    if (up.status != 101) {
        say("refused with " + std::to_string(up.status) + ": " + request.method + " " + request.target);
        state_ = State::closed;
        pending_ = up.response;
        closeAfterWrite_ = true;
        flush();
        return readFrames();
    }

    in_.erase(0, end);
    state_ = State::open;
    deadline_.cancel();
    // A recording already holds the framed, compressed bytes, so playing one needs no deflater.
    if (up.deflate.on && !played_) deflater_.emplace(up.deflate.keepWindow, up.deflate.windowBits);
    say("subscribed to " + network::describeChannels(up.channels) +
        (up.deflate.on ? ", " + up.deflate.answer : ", uncompressed") + (played_ ? ", from memory" : ""));
    started_ = Clock::now();
    pending_ = up.response;
    if (settings_.live) settings_.live->join(weak_from_this());
    handleFrames();  // whatever the client sent right behind its request
    readFrames();
    pump();
}

void Session::readFrames() {
    socket_.async_read_some(asio::buffer(chunk_.get(), chunkSize),
                            [self = shared_from_this()](std::error_code ec, std::size_t n) {
                                if (ec) return self->finish();
                                if (self->state_ == State::closed)
                                    return self->readFrames();  // lingering: drop what still comes
                                self->in_.append(reinterpret_cast<const char*>(self->chunk_.get()), n);
                                self->handleFrames();
                                self->readFrames();
                            });
}

// Acts on every whole frame in in_: pings are answered, a close is echoed,
// data is dropped, and a violation closes with 1002.
void Session::handleFrames() {
    while (state_ != State::closed) {
        ws::FrameHeader h;
        std::size_t headerSize = 0;
        const auto parsed =
            ws::parseFrameHeader(reinterpret_cast<const unsigned char*>(in_.data()), in_.size(), h, headerSize);
        if (parsed == ws::HeaderParse::needMore) return;
        const bool control = h.opcode >= 0x8;
        std::string_view violation;
        // rsv1 is allowed only on a data frame when deflate was agreed. Opcodes 0x3 to 0x7 and
        // those above 0xA are unassigned.
        if (parsed == ws::HeaderParse::badLength) violation = "bad frame length";
        else if (!h.masked) violation = "client frames must be masked";
        else if (h.rsv2 || h.rsv3 || (h.rsv1 && (control || !key_.deflate))) violation = "unexpected reserved bits";
        else if (h.opcode > 0x2 && h.opcode < 0x8) violation = "unknown opcode";
        else if (h.opcode > 0xA) violation = "unknown opcode";
        else if (control && (!h.fin || h.length > ws::maxControlPayload)) violation = "bad control frame";
        if (!violation.empty()) {
            in_.clear();
            sendClose(1002, violation);
            return;
        }
        // This is checked on the header alone, before the payload arrives, so an oversized message
        // is refused without buffering it.
        if (!control && h.length > maxClientMessage) {
            in_.clear();
            sendClose(1009, "message too big");
            return;
        }
        if (in_.size() < headerSize + h.length) return;

        std::string payload = in_.substr(headerSize, static_cast<std::size_t>(h.length));
        in_.erase(0, headerSize + static_cast<std::size_t>(h.length));
        // Data payloads, continuation frames included, are dropped still masked; only control
        // payloads are unmasked.
        if (!control) continue;
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ h.mask[i % 4]);
        if (h.opcode == static_cast<std::uint8_t>(ws::Opcode::ping)) {
            // A client that pings and never reads gets no more pongs than
            // one batch can hold.
            if (state_ == State::open && pending_.size() < 2 * batchBytes) {
                ws::appendServerFrameHeader(pending_, ws::Opcode::pong, false, payload.size());
                pending_ += payload;
                flush();
            }
        } else if (h.opcode == static_cast<std::uint8_t>(ws::Opcode::close)) {
            answerClose(payload);
        }
    }
}

void Session::pump() {
    // A client that asked for no channel the feed has gets nothing but pongs.
    if (state_ != State::open || key_.channels == 0 || relayed_) return flush();
    const auto now = Clock::now();
    // Fills one batch and then flushes. The write's completion calls pump again, so the next batch
    // is made only once the last one is on its way.
    while (pending_.size() < batchBytes) {
        if (!haveEvent_) {
            if (!nextEvent()) {
                // The whole stream went out: keep it for the next client.
                if (recording_) {
                    recording_ = false;
                    settings_.recordings->finish(key_);
                }
                return sendClose(1000, "");
            }
            // haveEvent_ holds an event that has been fetched but is not yet due, so the next pump
            // sends it instead of fetching another.
            haveEvent_ = true;
        }
        if (settings_.rate > 0) {
            // An event is due its place divided by rate, in seconds, after started_. Place 40 at
            // rate 20 is due at 2 s, and at rate 40 at 1 s. Rate 0 skips the wait.
            const auto due = started_ + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(eventAt_ / settings_.rate));
            if (due > now) {
                // Only one timer wait runs at a time; a later pump that finds the event still
                // early just breaks.
                if (!pacing_) {
                    pacing_ = true;
                    pace_.expires_at(due);
                    pace_.async_wait([self = shared_from_this()](std::error_code ec) {
                        self->pacing_ = false;
                        if (!ec) self->pump();
                    });
                }
                break;
            }
        }
        if (!sendEvent()) return sendClose(1011, "compression failed");
        haveEvent_ = false;
        ++sent_;
    }
    flush();
}

// Takes the next event from the recording or the source; false at the end
// of the stream.
bool Session::nextEvent() {
    // The count is checked first, so it ends a played recording as well as a source.
    if (settings_.count != 0 && sent_ >= settings_.count) return false;
    if (played_) return played_->next(playedAt_, playedFrame_, eventAt_);
    return source_->next(event_, eventAt_);
}

bool Session::sendEvent() {
    if (played_) {
        pending_ += playedFrame_;
        return true;
    }
    // begin marks where this frame starts, so the recording gets exactly the bytes sent, header
    // and compressed payload included, ready for a later client to append unchanged.
    const std::size_t begin = pending_.size();
    if (!frameEvent(event_)) return false;
    // Past the cap the recording is given up; later clients generate their own.
    if (recording_ && !settings_.recordings->add(key_, std::string_view(pending_).substr(begin), eventAt_)) {
        recording_ = false;
        say("stopped recording: no room for it under the cap");
    }
    return true;
}

bool Session::frameEvent(std::string_view envelope) {
    if (!deflater_) {
        ws::appendServerFrameHeader(pending_, ws::Opcode::text, false, envelope.size());
        pending_ += envelope;
        return true;
    }
    compressed_.clear();
    if (!deflater_->compress(envelope, compressed_)) return false;
    ws::appendServerFrameHeader(pending_, ws::Opcode::text, true, compressed_.size());
    pending_ += compressed_;
    return true;
}

void Session::relay(std::string_view envelope) {
    // Relayed envelopes are sent as they arrive, with no pacing, filtered to the channels this
    // client asked for.
    if (state_ != State::open || key_.channels == 0 || !relayed_ || !relayed_->wanted(envelope)) return;
    // A client with more than 16 MiB of unsent bytes is closed with 1008.
    if (pending_.size() > maxRelayBehind) return sendClose(1008, "too slow for the feed relayed");
    if (!frameEvent(envelope)) return sendClose(1011, "compression failed");
    ++sent_;
    if (settings_.count != 0 && sent_ >= settings_.count) return sendClose(1000, "");
    flush();
}

void Session::flush() {
    if (writeBusy_ || pending_.empty()) return;
    // The swap leaves writing_ untouched while the write is in flight, and new frames gather in
    // pending_ meanwhile.
    writing_.swap(pending_);
    pending_.clear();
    writeBusy_ = true;
    asio::async_write(socket_, asio::buffer(writing_), [self = shared_from_this()](std::error_code ec, std::size_t) {
        self->writeBusy_ = false;
        if (ec) return self->finish();
        // When a close is due and nothing else is waiting, the connection is shut down; otherwise
        // pump refills and flushes.
        if (self->closeAfterWrite_ && self->pending_.empty()) return self->shutdown();
        self->pump();
    });
}

void Session::sendClose(int code, std::string_view reason) {
    // Only one close frame is sent; a session already closing or closed ignores later calls.
    if (state_ != State::open) return;
    state_ = State::closing;
    pace_.cancel();
    dropRecording();
    const std::string payload = ws::closePayload(code, reason);
    ws::appendServerFrameHeader(pending_, ws::Opcode::close, false, payload.size());
    pending_ += payload;
    say("closing with " + std::to_string(code) + " after " + std::to_string(sent_) + " events");
    // If the client has not answered the close within five seconds, the server shuts down anyway.
    deadline_.expires_after(closeTime);
    deadline_.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec && self->state_ == State::closing) self->shutdown();
    });
    flush();
}

void Session::answerClose(std::string_view payload) {
    ws::CloseFrame frame;
    std::string error;
    if (!ws::parseClosePayload(payload, frame, error)) {
        in_.clear();
        if (state_ == State::open) return sendClose(1002, error);
    }
    // While open, this is the client starting the close, and it is echoed. While closing, it is
    // the client's answer, and the close handshake is then complete.
    if (state_ == State::open) {
        // Echo the client's code; its reason is its own.
        say("client closed with " + (frame.hasCode ? std::to_string(frame.code) : std::string("no status")) +
            " after " + std::to_string(sent_) + " events");
        pace_.cancel();
        dropRecording();
        const std::string echo = frame.hasCode ? ws::closePayload(frame.code, "") : std::string();
        ws::appendServerFrameHeader(pending_, ws::Opcode::close, false, echo.size());
        pending_ += echo;
    }
    state_ = State::closed;
    closeAfterWrite_ = true;
    // With nothing left to send, no write completion will come to trigger shutdown, so it runs
    // now.
    if (!writeBusy_ && pending_.empty()) return shutdown();
    flush();
}

// The server ends the TCP connection first, as the protocol asks: no more
// sending, then a short wait for the client to hang up, reading and dropping
// whatever it still sends so that nothing unread turns the close into a reset.
void Session::shutdown() {
    state_ = State::closed;
    pace_.cancel();
    std::error_code ignored;
    // Only the send side is shut, so readFrames can still see the client's end of stream and call
    // finish before the linger timer does.
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    deadline_.expires_after(lingerTime);
    deadline_.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec) self->finish();
    });
}

// Reached from read errors, write errors and timers alike. Closing the socket cancels whatever is
// still pending.
void Session::finish() {
    state_ = State::closed;
    dropRecording();
    pace_.cancel();
    deadline_.cancel();
    std::error_code ignored;
    socket_.close(ignored);
}

void Session::goAway() {
    // A client still in its handshake has no WebSocket to close, so its socket is closed outright;
    // the others get 1001.
    if (state_ == State::handshake) return finish();
    sendClose(1001, "server shutting down");
}

}  // namespace tarnel::sim::server
