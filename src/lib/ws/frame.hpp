#pragma once
// WebSocket frame headers, client control frames and close payloads
// (RFC 6455, section 5).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::ws {

enum class Opcode : std::uint8_t {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
};

struct FrameHeader {
    bool fin = false;
    bool rsv1 = false;
    bool rsv2 = false;
    bool rsv3 = false;
    bool masked = false;
    std::uint8_t opcode = 0;
    std::uint64_t length = 0;
    unsigned char mask[4] = {};
};

enum class HeaderParse { ok, needMore, badLength };

inline constexpr std::size_t maxFrameHeader = 14;

// Parses the header at the front of bytes; on ok, size is its length.
// badLength: a 64-bit length with the top bit set.
HeaderParse parseFrameHeader(const unsigned char* bytes, std::size_t n, FrameHeader& header, std::size_t& size);

// A control frame payload is at most 125 bytes; the frame adds 2 + 4 (mask).
inline constexpr std::size_t maxControlPayload = 125;
inline constexpr std::size_t maxControlFrame = 2 + 4 + maxControlPayload;

// Writes a final, masked frame (payload <= 125 bytes) and returns its size.
std::size_t encodeControlFrame(unsigned char* out, Opcode opcode, std::string_view payload,
                               const unsigned char mask[4]);

// Appends the header of a final, unmasked frame, the form a server sends:
// compressed sets RSV1, the permessage-deflate marker of a data frame.
void appendServerFrameHeader(std::string& out, Opcode opcode, bool compressed, std::uint64_t length);

// Close codes a peer may put on the wire.
bool validCloseCode(int code);

// Two bytes of code in network order and the reason, cut to the 123 bytes a
// control frame leaves for it (never inside a UTF-8 sequence).
std::string closePayload(int code, std::string_view reason);

struct CloseFrame {
    bool hasCode = false;  // false for an empty close payload
    int code = 0;
    std::string_view reason;
};

// False for a one-byte payload, a code that may not be sent or a reason
// that is not UTF-8.
bool parseClosePayload(std::string_view payload, CloseFrame& frame, std::string& error);

}  // namespace tarnel::ws
