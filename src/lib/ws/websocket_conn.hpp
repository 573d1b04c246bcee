#pragma once
// The connection dial returns: reads data messages frame by frame from the
// stream's buffer, answers pings and closes, inflates compressed messages.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/ws/conn.hpp"
#include "lib/ws/frame.hpp"
#include "lib/ws/handshake.hpp"
#include "lib/ws/inflate.hpp"
#include "lib/ws/stream.hpp"

namespace tarnel::ws {

class WebSocketConn final : public Conn {
public:
    // The stream's buffer may already hold the first frames. inflater: set
    // (and ready) only when permessage-deflate was agreed. random masks the
    // frames the client writes.
    WebSocketConn(std::unique_ptr<Stream> transport, std::unique_ptr<Inflater> inflater,
                  RandomSource random = systemRandom);
    ~WebSocketConn() override;

    void setReadLimit(std::int64_t bytes) override;
    using Conn::read;
    bool read(Context& ctx, Context* stop, MessageType& type, std::string& payload, std::string& error) override;
    bool messageWaiting() const override;
    void close(int status, std::string_view reason) override;

private:
    using Clock = Context::Clock;

    bool nextHeader(Context* ctx, Context* stop, FrameHeader& header, std::optional<Clock::time_point> limit);
    bool readControlPayload(Context& ctx, Context* stop, const FrameHeader& header, std::string_view& payload);
    bool readData(Context& ctx, Context* stop, std::uint64_t length, bool compressed, std::string& payload);
    bool handleControl(Context& ctx, Context* stop, const FrameHeader& header);
    bool lost(std::string why);
    bool finishCompressed(Context& ctx, std::string& payload);
    bool finishInBuffer(Context& ctx, std::size_t length, std::string& payload);
    bool writeControl(Context* ctx, Opcode opcode, std::string_view payload, std::string& error);
    void skipUntilClose(Context* ctx, Clock::time_point until);

    // Each ends the connection for good and returns false.
    bool fail(std::string why);
    bool failWithClose(Context& ctx, int code, std::string why);
    bool protocolError(Context& ctx, std::string why) { return failWithClose(ctx, 1002, std::move(why)); }
    bool tooBig(Context& ctx);
    bool inflateFailed(Context& ctx, Inflater::Result result);

    std::unique_ptr<Stream> transport_;
    std::unique_ptr<Inflater> inflater_;  // only when permessage-deflate was agreed
    RandomSource random_;
    std::uint64_t limit_ = 32768;
    std::uint64_t unread_ = 0;  // payload bytes of the last frame header not yet taken
    std::string failure_;       // set once the connection has ended
    bool stopped_ = false;      // a read was stopped: no more reads, but close() still closes
    unsigned char control_[maxControlPayload];
};

// dial with another source of randomness for the key and the masks.
DialResult dial(Context& ctx, std::string_view url, const DialOptions& options, RandomSource random);

}  // namespace tarnel::ws
