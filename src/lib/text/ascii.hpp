#pragma once
// Runs of ASCII (bytes below 0x80): how long the run at the start of a text
// is, and the same stopping at one more byte; and the word steps that lower
// ASCII and find ESC eight bytes at a time, for text::lowerInto.
//
// Each kernel K comes in two forms, KFast (eight-byte words) and KPortable
// (a byte at a time), and K runs the one cpu.hpp says.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/text/cpu.hpp"
#include "lib/text/word.hpp"

namespace tarnel::text {

inline constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

// How many of the first bytes of s are ASCII: each of them is a character
// of its own.
inline std::size_t asciiPrefixPortable(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

inline std::size_t asciiPrefixFast(std::string_view s) {
    std::size_t i = 0;
    for (; s.size() - i >= 8; i += 8) {
        if (const std::uint64_t high = loadWord(s.data() + i) & highBits; high != 0) {
            i += bytesBeforeFlag(high);
            break;
        }
    }
    return i + asciiPrefixPortable(s.substr(i));
}

inline std::size_t asciiPrefix(std::string_view s) {
    return portableKernels() ? asciiPrefixPortable(s) : asciiPrefixFast(s);
}

// How many of the first bytes of s are ASCII other than `stop` (an ASCII
// byte, not NUL): the content of a JSON string up to its first backslash,
// when ASCII, is its own text.
constexpr std::size_t asciiPrefixWithoutPortable(std::string_view s, char stop) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80 && s[i] != stop) ++i;
    return i;
}

inline std::size_t asciiPrefixWithoutFast(std::string_view s, char stop) {
    const std::uint64_t stops = everyByte(static_cast<std::uint8_t>(stop));
    std::size_t i = 0;
    for (; s.size() - i >= 8; i += 8) {
        const std::uint64_t v = loadWord(s.data() + i);
        // A byte with its high bit set is flagged by v itself; where it is
        // clear, the borrow test flags exactly the stops (and can only
        // wrongly flag bytes after one).
        if (const std::uint64_t flags = (v | ((v ^ stops) - everyByte(1))) & highBits; flags != 0) {
            i += bytesBeforeFlag(flags);
            break;
        }
    }
    return i + asciiPrefixWithoutPortable(s.substr(i), stop);
}

inline std::size_t asciiPrefixWithout(std::string_view s, char stop) {
    return portableKernels() ? asciiPrefixWithoutPortable(s, stop) : asciiPrefixWithoutFast(s, stop);
}

// Eight ASCII bytes (none with its high bit set) with 'A' to 'Z' lowered:
// each of them gains the 0x20 bit. Adding to a byte below 0x80 never
// carries into the next one.
inline std::uint64_t lowerAsciiWord(std::uint64_t w) {
    const std::uint64_t upper = (w + everyByte(0x80 - 'A')) & ~(w + everyByte(0x7F - 'Z')) & highBits;
    return w | (upper >> 2);
}

// The high bit of every ESC byte of a word set, and no other bit: exact for
// every byte.
inline std::uint64_t escapeFlags(std::uint64_t w) {
    const std::uint64_t x = w ^ everyByte(0x1B);  // a zero byte where w has ESC
    return ~(((x & ~highBits) + ~highBits) | x | ~highBits);
}

}  // namespace tarnel::text
