#pragma once
// Which bytes of a block are printable ASCII (0x20 to 0x7E), as a bit mask:
// bit i stands for byte i. Sixteen bytes at a time where the machine has
// SSE2 (every x86-64 does), eight at a time anywhere else.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const std::uint64_t low = v & ~highs;
    return (low + ones * 0x60) & ~(low + ones) & ~v & highs;
}

inline constexpr std::uint64_t allPrintableFlags = 0x8080808080808080u;

// The mask of the 8 bytes at p, in its low 8 bits.
inline std::uint64_t printableMask8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t flags = printableFlags(v);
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
// each byte is one column. Eight bytes a step, each test exact; the last
// step reads the last eight bytes again, overlapping, and a text of four to
// seven bytes is read as two overlapping halves of one word.
inline bool allPrintableAscii(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) {
        std::uint64_t v;
        for (std::size_t at = 0; at + 8 < n; at += 8) {
            std::memcpy(&v, p + at, 8);
            if (printableFlags(v) != allPrintableFlags) return false;
        }
        std::memcpy(&v, p + n - 8, 8);
        return printableFlags(v) == allPrintableFlags;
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

// The mask of the 64 bytes at p, all of which must be readable.
inline std::uint64_t printableMask64Portable(const char* p) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) mask |= printableMask8(p + 8 * i) << (8 * i);
    return mask;
}

inline std::uint64_t printableMask64(const char* p) {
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
    return printableMask64Portable(p);
#endif
}

}  // namespace tarnel::text
