// The WebSocket reader from the bytes a server could send once the
// handshake is done, with compression agreed or not, the window kept across
// messages or fresh for each, and a few read limits.
//
// Input: a flags byte (bit 0 compression, bit 1 a fresh window per message,
// bits 2-3 the read limit), a byte that chooses how the network splits the
// bytes, then the server's bytes.
//
// The same bytes read whole and split another way (a byte at a time or in
// uneven pieces, as the split byte says) must give the same messages and
// the same end; no message passes the limit; once a read fails every later one fails
// the same way; what the client writes back is only masked control frames
// (pongs echoing pings, one close at most, last), and no error it reports
// carries a control character from the server.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/context/context.hpp"
#include "lib/ws/frame.hpp"
#include "lib/ws/memory_stream.hpp"
#include "lib/ws/websocket_conn.hpp"
#include "support.hpp"

namespace tarnel::fuzz {
namespace {

using ws::Context;

constexpr std::array<std::int64_t, 4> limits = {125, 4096, 65536, 1 << 20};
constexpr int maxMessages = 4096;

struct Outcome {
    std::vector<std::pair<ws::MessageType, std::string>> messages;
    std::string error;
    std::string written;
};

Outcome readAll(const std::string& bytes, std::vector<std::size_t> pieces, const ws::Negotiated& negotiated,
                std::int64_t limit) {
    auto stream = std::make_unique<ws::MemoryStream>(bytes, std::move(pieces));
    ws::MemoryStream* const raw = stream.get();
    std::unique_ptr<ws::Inflater> inflater;
    if (negotiated.deflate) inflater = std::make_unique<ws::Inflater>(negotiated.serverNoContextTakeover);
    ws::WebSocketConn conn(std::move(stream), std::move(inflater));
    conn.setReadLimit(limit);
    const auto ctx = Context::withCancel(Context::background());
    Outcome o;
    for (;;) {
        ws::MessageType type = ws::MessageType::binary;
        std::string payload;
        if (!conn.read(*ctx, type, payload, o.error)) break;
        FUZZ_CHECK(payload.size() <= static_cast<std::size_t>(limit));
        o.messages.emplace_back(type, std::move(payload));
        if (o.messages.size() == maxMessages) return o;  // bytes left over: the stream never ended
    }
    // Ended for good, for the same reason every time.
    ws::MessageType type;
    std::string payload, again;
    FUZZ_CHECK(!conn.read(*ctx, type, payload, again) && again == o.error, again);
    FUZZ_CHECK(findControl(o.error) == std::string::npos, o.error);
    o.written = raw->written();
    return o;
}

// The client's frames: masked, final, control, each within its 125 bytes, a
// pong for every ping, and a close only at the end.
void checkWritten(const std::string& bytes, const std::string& written) {
    std::size_t at = 0;
    bool closed = false;
    while (at < written.size()) {
        FUZZ_CHECK(!closed, "a frame after the close");
        ws::FrameHeader h;
        std::size_t size = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(written.data()) + at;
        FUZZ_CHECK(ws::parseFrameHeader(p, written.size() - at, h, size) == ws::HeaderParse::ok, written);
        FUZZ_CHECK(h.fin && h.masked && !h.rsv1 && !h.rsv2 && !h.rsv3, written);
        FUZZ_CHECK(h.opcode == 0x8 || h.opcode == 0xA, written);
        FUZZ_CHECK(h.length <= ws::maxControlPayload && at + size + h.length <= written.size(), written);
        std::string payload(written, at + size, h.length);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= static_cast<char>(h.mask[i % 4]);
        if (h.opcode == 0xA) {
            FUZZ_CHECK(bytes.find(payload) != std::string::npos, "a pong with what no ping sent");
        } else {
            closed = true;
            if (!payload.empty()) {
                FUZZ_CHECK(payload.size() >= 2, payload);
                const int code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
                FUZZ_CHECK(ws::validCloseCode(code), payload);
            }
        }
        at += size + h.length;
    }
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    Input in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t split = in.byte();
    ws::Negotiated negotiated;
    negotiated.deflate = (flags & 1) != 0;
    negotiated.serverNoContextTakeover = (flags & 2) != 0;
    const std::int64_t limit = limits[(flags >> 2) & 3];
    const std::string bytes(in.rest());

    const Outcome whole = readAll(bytes, {}, negotiated, limit);
    // Against one other split: a byte at a time, or uneven pieces.
    const Outcome other =
        split >= 0xF0
            ? readAll(bytes, {1}, negotiated, limit)
            : readAll(bytes, {std::size_t{1} + split % 7, std::size_t{1} + split * 131u % 2000, 3}, negotiated, limit);
    FUZZ_CHECK(other.messages == whole.messages, "split differently, other messages");
    FUZZ_CHECK(other.error == whole.error, other.error + " | " + whole.error);
    checkWritten(bytes, whole.written);
    return 0;
}
