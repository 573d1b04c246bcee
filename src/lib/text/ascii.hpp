#pragma once
// Runs of ASCII (bytes below 0x80): how long the run at the start of a text
// is, the same stopping at one more byte, and the run copied in lower case.
//
// Each kernel K comes in two forms, KFast (eight-byte words) and KPortable
// (a byte at a time), and K runs the one cpu.hpp says.

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Copies the ASCII run at the start of s to out, 'A' to 'Z' lowered, up to
// the first ESC too with `stopAtEscape`; returns how many bytes it copied.
// out has room for s.size() bytes, and those past the copy may be written.
inline std::size_t lowerAsciiRunPortable(std::string_view s, char* out, bool stopAtEscape) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80 || (stopAtEscape && c == '\x1b')) break;
        out[i] = lowerAscii(c);
    }
    return i;
}

inline std::size_t lowerAsciiRunFast(std::string_view s, char* out, bool stopAtEscape) {
    std::size_t i = 0;
    for (; s.size() - i >= 8; i += 8) {
        const std::uint64_t w = loadWord(s.data() + i);
        if ((w & highBits) != 0) break;
        // Each of 'A'..'Z' gains the 0x20 bit. Adding to a byte below 0x80
        // never carries into the next one.
        const std::uint64_t upper = (w + everyByte(0x80 - 'A')) & ~(w + everyByte(0x7F - 'Z')) & highBits;
        const std::uint64_t lowered = w | (upper >> 2);
        // All eight are written; with an ESC among them, only those before
        // it count. This test is exact for every byte.
        std::memcpy(out + i, &lowered, 8);
        if (stopAtEscape) {
            const std::uint64_t x = w ^ everyByte(0x1B);  // a zero byte where w has ESC
            if (const std::uint64_t escapes = ~(((x & ~highBits) + ~highBits) | x | ~highBits); escapes != 0) {
                i += bytesBeforeFlag(escapes);
                break;
            }
        }
    }
    return i + lowerAsciiRunPortable(s.substr(i), out + i, stopAtEscape);
}

inline std::size_t lowerAsciiRun(std::string_view s, char* out, bool stopAtEscape) {
    return portableKernels() ? lowerAsciiRunPortable(s, out, stopAtEscape) : lowerAsciiRunFast(s, out, stopAtEscape);
}

}  // namespace tarnel::text
