/*
 * Encodes and decodes the byte layout of WebSocket frames for a client. It parses the headers of
 * incoming frames, builds masked control frames and unmasked server-style headers, and checks,
 * builds and parses close payloads. None of these functions keeps state; each works only on the
 * bytes it is given and the buffers it is handed.
 */
#include "lib/ws/frame.hpp"

#include "lib/text/utf8.hpp"

namespace tarnel::ws {

HeaderParse parseFrameHeader(const unsigned char* p, std::size_t n, FrameHeader& h, std::size_t& size) {
    // needMore leaves size untouched so the caller can retry with more bytes; fields of h may
    // already be filled by then.
    if (n < 2) return HeaderParse::needMore;
    h.fin = (p[0] & 0x80) != 0;
    h.rsv1 = (p[0] & 0x40) != 0;
    h.rsv2 = (p[0] & 0x20) != 0;
    h.rsv3 = (p[0] & 0x10) != 0;
    h.opcode = p[0] & 0x0F;
    h.masked = (p[1] & 0x80) != 0;
    // Example: 0x81 0x05 gives fin, opcode text, length 5 and size 2; a second byte of 0x7E puts
    // the length in the next two bytes, 0x7F in the next eight, most significant first.
    std::uint64_t length = p[1] & 0x7F;
    std::size_t at = 2;
    if (length == 126) {
        if (n < 4) return HeaderParse::needMore;
        length = (std::uint64_t{p[2]} << 8) | p[3];
        at = 4;
    } else if (length == 127) {
        if (n < 10) return HeaderParse::needMore;
        length = 0;
        for (int i = 2; i < 10; ++i) length = (length << 8) | p[i];
        if (length >> 63) return HeaderParse::badLength;
        at = 10;
    }
    // The largest header is 2 + 8 + 4 mask bytes, the 14 of maxFrameHeader.
    if (h.masked) {
        if (n < at + 4) return HeaderParse::needMore;
        for (int i = 0; i < 4; ++i) h.mask[i] = p[at + i];
        at += 4;
    }
    h.length = length;
    size = at;
    return HeaderParse::ok;
}

std::size_t encodeControlFrame(unsigned char* out, Opcode opcode, std::string_view payload,
                               const unsigned char mask[4]) {
    // The caller's buffer must hold maxControlFrame bytes; a longer payload is cut instead, and
    // the single length byte then never needs the 126 or 127 forms.
    if (payload.size() > maxControlPayload) payload = payload.substr(0, maxControlPayload);
    out[0] = 0x80 | static_cast<unsigned char>(opcode);
    out[1] = 0x80 | static_cast<unsigned char>(payload.size());
    for (int i = 0; i < 4; ++i) out[2 + i] = mask[i];
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Each payload byte is XORed with the mask byte at its position modulo 4; a 3-byte payload
        // gives a frame of 2 + 4 + 3 = 9 bytes.
        out[6 + i] = static_cast<unsigned char>(payload[i]) ^ mask[i % 4];
    }
    return 6 + payload.size();
}

void appendServerFrameHeader(std::string& out, Opcode opcode, bool compressed, std::uint64_t length) {
    char header[10];
    header[0] = static_cast<char>(0x80 | (compressed ? 0x40 : 0) | static_cast<unsigned char>(opcode));
    std::size_t size = 2;
    // Example: length 300 writes 126, then 0x01 0x2C, four header bytes in all; 70000 writes 127
    // and eight length bytes. The mask bit is never set.
    if (length < 126) {
        header[1] = static_cast<char>(length);
    } else if (length < 65536) {
        header[1] = 126;
        header[2] = static_cast<char>(length >> 8);
        header[3] = static_cast<char>(length & 0xFF);
        size = 4;
    } else {
        header[1] = 127;
        for (int i = 0; i < 8; ++i) header[2 + i] = static_cast<char>((length >> (56 - 8 * i)) & 0xFF);
        size = 10;
    }
    out.append(header, size);
}

bool validCloseCode(int code) {
    // Accepted: 1000 to 1003, 1007 to 1014 and 3000 to 4999; 1005, 0 and 2000, for instance, are
    // rejected.
    if (code >= 1000 && code <= 1014) return code < 1004 || code > 1006;
    return code >= 3000 && code <= 4999;
}

std::string closePayload(int code, std::string_view reason) {
    constexpr std::size_t room = maxControlPayload - 2;
    if (reason.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
        reason = reason.substr(0, cut);
    }
    std::string out;
    out += static_cast<char>((code >> 8) & 0xFF);
    out += static_cast<char>(code & 0xFF);
    out += reason;
    return out;
}

bool parseClosePayload(std::string_view payload, CloseFrame& frame, std::string& error) {
    // Reset first, so a failure or an empty payload leaves hasCode false.
    frame = CloseFrame{};
    if (payload.empty()) return true;
    if (payload.size() == 1) {
        error = "received close frame with a one-byte payload";
        return false;
    }
    // Big-endian: the bytes 0x03 0xE8 give 1000.
    int code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
    if (!validCloseCode(code)) {
        error = "received close frame with invalid status code " + std::to_string(code);
        return false;
    }
    // The reason is UTF-8 text; anything else breaks the protocol like a bad
    // code does, and is not sent back.
    if (!text::validUtf8(payload.substr(2))) {
        error = "received close frame with an invalid UTF-8 reason";
        return false;
    }
    frame.hasCode = true;
    frame.code = code;
    // The reason is a view into payload, which must outlive the frame.
    frame.reason = payload.substr(2);
    return true;
}

}  // namespace tarnel::ws
