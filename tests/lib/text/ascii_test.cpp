/*
 * Checks the ASCII-prefix scanners and the word-wide byte helpers against plain byte loops, over
 * the inputs that testing::kernelInputs builds from the awkward set. Each scanner exists in fast,
 * portable and dispatching forms, and all three must give the same length. The 64-bit helpers are
 * checked on every eight-byte window that lies inside the ASCII prefix.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_inputs.hpp"
#include "lib/text/ascii.hpp"

namespace tarnel::text {
namespace {

using testing::Exact;

// The letters' neighbours, ESC, a backslash, the bytes either side of 0x80,
// and ordinary lower-case text around them.
const std::string awkward = {'@',    'A',  'Z',    '[',    '`',    'a',    'z',   '{',
                             '\x1b', '\\', '\x00', '\x7f', '\x80', '\xc3', '\xff'};

TEST(Ascii, BothFormsAgreeWithByteByByte) {
    for (const std::string& s : testing::kernelInputs(awkward)) {
        const Exact text(s);
        std::size_t ascii = 0;
        while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
        ASSERT_EQ(asciiPrefixFast(text.view()), ascii) << s;
        ASSERT_EQ(asciiPrefixPortable(text.view()), ascii) << s;
        ASSERT_EQ(asciiPrefix(text.view()), ascii) << s;

        // find returns npos when there is no backslash, so the min falls back to the plain ASCII
        // prefix.
        const std::size_t noBackslash = std::min(ascii, s.find('\\'));
        ASSERT_EQ(asciiPrefixWithoutFast(text.view(), '\\'), noBackslash) << s;
        ASSERT_EQ(asciiPrefixWithoutPortable(text.view(), '\\'), noBackslash) << s;
        ASSERT_EQ(asciiPrefixWithout(text.view(), '\\'), noBackslash) << s;

        // The word steps, on each whole word of ASCII, byte by byte.
        for (std::size_t at = 0; at + 8 <= ascii; ++at) {
            char lowerBytes[8];
            // escapeFlags is expected to set only the top bit, 0x80, of each byte lane that holds
            // ESC, and to leave every other bit clear.
            unsigned char escapeBytes[8] = {};
            for (std::size_t k = 0; k < 8; ++k) {
                lowerBytes[k] = lowerAscii(s[at + k]);
                if (s[at + k] == '\x1b') escapeBytes[k] = 0x80;
            }
            std::uint64_t w, lowered, escapes;
            // The input and the expected words are all built by memcpy in native byte order, so
            // the comparison holds on either endianness.
            std::memcpy(&w, s.data() + at, 8);
            std::memcpy(&lowered, lowerBytes, 8);
            std::memcpy(&escapes, escapeBytes, 8);
            const std::uint64_t got = lowerAsciiWord(w);
            ASSERT_EQ(got, lowered) << s << " " << at;
            ASSERT_EQ(escapeFlags(w), escapes) << s << " " << at;
        }
    }
}

TEST(Ascii, LowerAsciiLowersOnlyTheLetters) {
    // Every one of the 256 byte values must come back unchanged except A to Z, which gain 32 and
    // become lower case.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(lowerAscii(c), b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c) << b;
    }
}

}  // namespace
}  // namespace tarnel::text
