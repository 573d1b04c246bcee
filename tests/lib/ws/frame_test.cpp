/*
 * Checks the WebSocket frame codec against hand-built byte sequences. It covers header parsing for
 * every length form and flag, the server-side header writer read back through the same parser,
 * masked control-frame encoding, and building and validating close payloads. Headers are parsed
 * both whole and at every truncated prefix, so the parser must report how many bytes a header
 * takes and ask for more rather than read past the buffer.
 */
#include "lib/ws/frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::ws {
namespace {

// Each int is narrowed to unsigned char, so the tables can write bytes as plain hex literals.
std::vector<unsigned char> bytes(std::initializer_list<int> list) {
    return std::vector<unsigned char>(list.begin(), list.end());
}

TEST(Frame, HeaderLengthsAndFlags) {
    struct Case {
        const char* name;
        std::vector<unsigned char> wire;
        std::size_t size;
        std::uint64_t length;
        std::uint8_t opcode;
        bool fin, rsv1, masked;
    };
    // Each row is a complete header and its expected decoding. For example, 0x82 0x7E 0x01 0x00
    // carries FIN and opcode 2 in the first byte and 126 in the second, which marks a 16-bit
    // big-endian length; 0x0100 is 256, and the header takes 4 bytes. A masked frame adds its 4
    // mask bytes to the size, as in the ping row: 2 + 4 = 6.
    const Case cases[] = {
        {"short text", bytes({0x81, 0x05}), 2, 5, 1, true, false, false},
        {"compressed first fragment", bytes({0x41, 0x7D}), 2, 125, 1, false, true, false},
        {"16-bit length", bytes({0x82, 0x7E, 0x01, 0x00}), 4, 256, 2, true, false, false},
        {"64-bit length", bytes({0x80, 0x7F, 0, 0, 0, 1, 0, 0, 0, 0}), 10, 1ull << 32, 0, true, false, false},
        {"masked ping", bytes({0x89, 0x82, 1, 2, 3, 4}), 6, 2, 9, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameHeader h;
        std::size_t size = 0;
        ASSERT_EQ(parseFrameHeader(c.wire.data(), c.wire.size(), h, size), HeaderParse::ok);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.opcode, c.opcode);
        EXPECT_EQ(h.fin, c.fin);
        EXPECT_EQ(h.rsv1, c.rsv1);
        EXPECT_EQ(h.masked, c.masked);
        // Every strict prefix, the empty one included, must give needMore rather than ok or an
        // error, so the parser has to check the available count before each extended-length and
        // mask field.
        for (std::size_t cut = 0; cut < c.wire.size(); ++cut) {
            EXPECT_EQ(parseFrameHeader(c.wire.data(), cut, h, size), HeaderParse::needMore) << "cut at " << cut;
        }
    }
    // A 64-bit length with its most significant bit set is refused as badLength even though the
    // whole header is present.
    auto huge = bytes({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0});
    FrameHeader h;
    std::size_t size = 0;
    EXPECT_EQ(parseFrameHeader(huge.data(), huge.size(), h, size), HeaderParse::badLength);
}

TEST(Frame, ServerHeadersReadBackAtEveryLengthBoundary) {
    // These lengths sit on each side of the 7-bit and 16-bit limits, plus one that needs the
    // 64-bit form, each with and without the compression bit. The parsed size must equal the whole
    // written header, so the writer appends nothing after it.
    for (std::uint64_t length : {0ull, 125ull, 126ull, 65535ull, 65536ull, 1ull << 40}) {
        for (bool compressed : {false, true}) {
            std::string out;
            appendServerFrameHeader(out, Opcode::binary, compressed, length);
            FrameHeader h;
            std::size_t size = 0;
            ASSERT_EQ(parseFrameHeader(reinterpret_cast<const unsigned char*>(out.data()), out.size(), h, size),
                      HeaderParse::ok);
            EXPECT_EQ(size, out.size()) << length;
            EXPECT_EQ(h.length, length);
            EXPECT_EQ(h.rsv1, compressed);
            EXPECT_TRUE(h.fin);
            EXPECT_FALSE(h.masked);
            EXPECT_EQ(h.opcode, 2);
        }
    }
    // The shortest form is used: 125 fits the first byte, 126 takes two more.
    std::string out;
    appendServerFrameHeader(out, Opcode::text, false, 126);
    EXPECT_EQ(out, std::string("\x81\x7E\x00\x7E", 4));
}

TEST(Frame, ControlFramesAreFinalAndMasked) {
    // The mask is passed in, so the output is deterministic and can be compared with the published
    // example byte for byte.
    const unsigned char mask[4] = {0x37, 0xFA, 0x21, 0x3D};
    unsigned char out[maxControlFrame];
    // 0x8A is FIN plus opcode 10 (pong) and 0x85 is the mask bit plus length 5; the returned n
    // counts header, mask and payload, 2 + 4 + 5 = 11.
    std::size_t n = encodeControlFrame(out, Opcode::pong, "Hello", mask);
    // RFC 6455, section 5.7: a masked "Hello".
    const auto expected = bytes({0x8A, 0x85, 0x37, 0xFA, 0x21, 0x3D, 0x7F, 0x9F, 0x4D, 0x51, 0x58});
    EXPECT_EQ(std::vector<unsigned char>(out, out + n), expected);
}

TEST(Frame, ClosePayloads) {
    // The status code is written as two big-endian bytes, so 1000 becomes 0x03E8, and an empty
    // reason adds nothing after it.
    EXPECT_EQ(closePayload(1000, ""), std::string("\x03\xE8", 2));
    EXPECT_EQ(closePayload(1009, "read limited at 1048577 bytes"),
              std::string("\x03\xF1") + "read limited at 1048577 bytes");
    // 122 ASCII bytes and a two-byte character would end one byte past room:
    // the character is left out whole.
    std::string reason = std::string(122, 'a') + "\xC3\xA9";
    EXPECT_EQ(closePayload(1002, reason), std::string("\x03\xEA") + std::string(122, 'a'));

    struct Case {
        std::string payload;
        bool ok;
        int code;
        const char* reasonOrError;
    };
    // Parsing accepts an empty payload as having no code and otherwise needs at least two bytes.
    // It rejects 1005, 1006, 1015, 2999 and 5000 while accepting 1000 and 4001. The reason must be
    // complete UTF-8, so a stray 0xFF, a cut-off two-byte sequence and an encoded surrogate (ED A0
    // 80) all fail.
    const Case cases[] = {
        {"", true, 0, ""},
        {std::string("\x03\xE8", 2), true, 1000, ""},
        {std::string("\x0F\xA1", 2) + "bye", true, 4001, "bye"},
        {std::string("\x03", 1), false, 0, "received close frame with a one-byte payload"},
        {std::string("\x03\xED", 2), false, 0, "received close frame with invalid status code 1005"},
        {std::string("\x03\xEE", 2), false, 0, "received close frame with invalid status code 1006"},
        {std::string("\x03\xF7", 2), false, 0, "received close frame with invalid status code 1015"},
        {std::string("\x0B\xB7", 2), false, 0, "received close frame with invalid status code 2999"},
        {std::string("\x13\x88", 2), false, 0, "received close frame with invalid status code 5000"},
        {std::string("\x03\xE8", 2) + "caf\xC3\xA9", true, 1000, "caf\xC3\xA9"},
        {std::string("\x03\xE8", 2) + "\xFF\xFE", false, 0, "received close frame with an invalid UTF-8 reason"},
        {std::string("\x03\xE8", 2) + "caf\xC3", false, 0, "received close frame with an invalid UTF-8 reason"},
        {std::string("\x03\xE8", 2) + "\xED\xA0\x80", false, 0, "received close frame with an invalid UTF-8 reason"},
    };
    for (const auto& c : cases) {
        CloseFrame frame;
        std::string error;
        EXPECT_EQ(parseClosePayload(c.payload, frame, error), c.ok);
        if (c.ok) {
            // hasCode follows whether any bytes arrived; with an empty payload the code stays 0.
            EXPECT_EQ(frame.hasCode, !c.payload.empty());
            EXPECT_EQ(frame.code, c.code);
            EXPECT_EQ(frame.reason, c.reasonOrError);
        } else {
            EXPECT_EQ(error, c.reasonOrError);
        }
    }
}

}  // namespace
}  // namespace tarnel::ws
