#pragma once
// Runs of plain bytes: printable ASCII other than a double quote or a
// backslash, the bytes a JSON string holds as they stand. The scanner steps
// over them to the next byte that needs a look.
//
// skipPlainRun comes in two forms, skipPlainRunFast (sixteen bytes a step
// with SSE2, thirty-two with AVX2 once a run has gone past sixteen, then
// eight, then one) and skipPlainRunPortable (a byte at a time), and runs
// the one cpu.hpp says.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "lib/text/cpu.hpp"
#include "lib/text/printable.hpp"
#include "lib/text/word.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::text {

inline constexpr bool isPlainByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// The first byte from p on that is not plain (a quote, a backslash, a
// control byte, or 0x7F and above), or end.
inline const char* skipPlainRunPortable(const char* p, const char* end) {
    while (p < end && isPlainByte(static_cast<unsigned char>(*p))) ++p;
    return p;
}

#if defined(__SSE2__)
// The bytes of the sixteen at p that end a plain run, a bit each.
inline unsigned plainStops16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: a byte of 0x80 or above is below the space as well.
    const __m128i odd =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                     _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
    return static_cast<unsigned>(_mm_movemask_epi8(odd));
}
#endif

#if defined(__SSE2__) && defined(TARNEL_CPU_DISPATCH)
#define TARNEL_PLAIN_RUN_AVX2 1
// skipPlainRun thirty-two bytes a step, for a processor with AVX2: the
// first byte from p on that is not plain, or the first of the last 31 or
// fewer before end, which it leaves to the caller.
const char* skipPlainRunAvx2(const char* p, const char* end);
#endif

inline const char* skipPlainRunFast(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (const unsigned stops = plainStops16(p); stops != 0) return p + std::countr_zero(stops);
        p += 16;
#if defined(TARNEL_PLAIN_RUN_AVX2)
        // Most strings, keys above all, end within their first sixteen
        // bytes; one that does not is likely long (an id, a transaction's
        // base64). The step after it finds the stop it ends at.
        if (end - p >= 32 && haveAvx2()) p = skipPlainRunAvx2(p, end);
#endif
    }
#endif
    constexpr std::uint64_t ones = everyByte(1);
    while (end - p >= 8) {
        const std::uint64_t v = loadWord(p);
        // Not printable, exactly per byte; a quote or a backslash by the
        // borrow test, which can flag wrongly only after a byte it flags
        // rightly.
        const std::uint64_t unprintable = ~printableFlags(v) & highBits;
        const std::uint64_t quote = v ^ everyByte('"'), backslash = v ^ everyByte('\\');
        const std::uint64_t stops = unprintable | (((quote - ones) | (backslash - ones)) & ~v & highBits);
        if (stops != 0) {
            p += bytesBeforeFlag(stops);
            break;
        }
        p += 8;
    }
    return skipPlainRunPortable(p, end);
}

inline const char* skipPlainRun(const char* p, const char* end) {
    return portableKernels() ? skipPlainRunPortable(p, end) : skipPlainRunFast(p, end);
}

}  // namespace tarnel::text
