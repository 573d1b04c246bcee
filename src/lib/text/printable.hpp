#pragma once
// Printable ASCII (0x20 to 0x7E): whether every byte of a text is, how many
// of its first bytes are, and which bytes of a block are, as a bit mask
// (bit i stands for byte i).
//
// Each kernel K comes in two forms, KFast (eight-byte words; sixteen bytes
// a step where the machine has SSE2, as every x86-64 does) and KPortable (a
// byte at a time), and K runs the one cpu.hpp says.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib/text/cpu.hpp"
#include "lib/text/word.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::text {

inline constexpr bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// For each byte of a word, its bit 7 set when the byte is printable ASCII
// and clear otherwise: the low seven bits at least 0x20 and not 0x7F, the
// high bit clear. Exact for every byte: each test works on the low seven
// bits, which no carry can leave.
inline std::uint64_t printableFlags(std::uint64_t v) {
    constexpr std::uint64_t ones = everyByte(1);
    const std::uint64_t low = v & ~highBits;
    return (low + ones * 0x60) & ~(low + ones) & ~v & highBits;
}

inline constexpr std::uint64_t allPrintableFlags = highBits;

// The mask of the 8 bytes at p, in its low 8 bits.
inline std::uint64_t printableMask8(const char* p) {
    const std::uint64_t flags = printableFlags(loadWord(p));
    // Bit 7 + 8k moves to bit 56 + k: no two partial products meet, so
    // nothing carries into the top byte.
    const std::uint64_t bits = (flags * 0x0002040810204081u) >> 56;
    if constexpr (std::endian::native == std::endian::little) {
        return bits;
    } else {
        std::uint64_t reversed = 0;
        for (int i = 0; i < 8; ++i) reversed |= (bits >> i & 1u) << (7 - i);
        return reversed;
    }
}

// Whether every byte of s is printable ASCII: then it holds no control, and
// each byte is one column.
inline bool allPrintableAsciiPortable(std::string_view s) {
    for (const char c : s) {
        if (!isPrintableAscii(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Eight bytes a step, each test exact; the last step reads the last eight
// bytes again, overlapping, and a text of four to seven bytes is read as two
// overlapping halves of one word.
inline bool allPrintableAsciiFast(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) {
            if (printableFlags(loadWord(p + at)) != allPrintableFlags) return false;
        }
        return printableFlags(loadWord(p + n - 8)) == allPrintableFlags;
    }
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return printableFlags(std::uint64_t{tail} << 32 | head) == allPrintableFlags;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!isPrintableAscii(static_cast<unsigned char>(p[i]))) return false;
    }
    return true;
}

inline bool allPrintableAscii(std::string_view s) {
    return portableKernels() ? allPrintableAsciiPortable(s) : allPrintableAsciiFast(s);
}

// How many of the first bytes of s are printable ASCII.
inline std::size_t printablePrefixPortable(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isPrintableAscii(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Eight bytes a step, then one.
inline std::size_t printablePrefixFast(std::string_view s) {
    std::size_t i = 0;
    for (; s.size() - i >= 8; i += 8) {
        if (const std::uint64_t flags = printableFlags(loadWord(s.data() + i)); flags != allPrintableFlags) {
            i += bytesBeforeFlag(~flags & highBits);
            break;
        }
    }
    return i + printablePrefixPortable(s.substr(i));
}

inline std::size_t printablePrefix(std::string_view s) {
    return portableKernels() ? printablePrefixPortable(s) : printablePrefixFast(s);
}

// The mask of the 64 bytes at p, all of which must be readable.
inline std::uint64_t printableMask64Portable(const char* p) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        if (isPrintableAscii(static_cast<unsigned char>(p[i]))) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

inline std::uint64_t printableMask64Fast(const char* p) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x20 - 1), above = _mm_set1_epi8(0x7F);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Signed: a byte of 0x80 or above is negative and fails the first test.
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(ok))) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) mask |= printableMask8(p + 8 * i) << (8 * i);
    return mask;
#endif
}

inline std::uint64_t printableMask64(const char* p) {
    return portableKernels() ? printableMask64Portable(p) : printableMask64Fast(p);
}

}  // namespace tarnel::text
