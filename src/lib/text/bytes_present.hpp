#pragma once
// Which of a few bytes occur in a text, found in one pass over it instead of
// a search per byte. Bit i of the result stands for the i-th needle; there
// are at most eight, none of them NUL.
//
//   const std::uint32_t has = bytesPresentReadingPast<':', '/'>(run);
//   if (has & 1u) ... // run holds a ':'
//
// The text must have at least 15 more bytes after it, which may be read but
// are never counted: the last step reads them instead of copying the tail,
// so a text shorter than 16 bytes costs a single step.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::text {

template <char... Needles>
std::uint32_t bytesPresentPortable(std::string_view s) {
    static_assert(sizeof...(Needles) <= 8 && ((Needles != '\0') && ...));
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::uint32_t found = 0;
        for (const char c : s) found |= ((c == Needles ? 1u << I : 0u) | ...);
        return found;
    }(std::make_index_sequence<sizeof...(Needles)>{});
}

template <char... Needles>
std::uint32_t bytesPresentReadingPast(std::string_view s) {
    static_assert(sizeof...(Needles) <= 8 && ((Needles != '\0') && ...));
#if defined(__SSE2__)
    // keep(n), read at ramp + 16 - n: the first n bytes all ones, the rest zero.
    alignas(16) static constexpr unsigned char ramp[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Each byte of `seen` gathers the bits of the needles found at its place.
        __m128i seen = _mm_setzero_si128();
        for (std::size_t at = 0; at < s.size(); at += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
            if (const std::size_t left = s.size() - at; left < 16)
                v = _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ramp + 16 - left)));
            seen = _mm_or_si128(seen, (_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(Needles)),
                                                     _mm_set1_epi8(static_cast<char>(1u << I))) |
                                       ...));
        }
        seen = _mm_or_si128(seen, _mm_srli_si128(seen, 8));
        seen = _mm_or_si128(seen, _mm_srli_si128(seen, 4));
        seen = _mm_or_si128(seen, _mm_srli_si128(seen, 2));
        seen = _mm_or_si128(seen, _mm_srli_si128(seen, 1));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(seen)) & 0xFFu;
    }(std::make_index_sequence<sizeof...(Needles)>{});
#else
    return bytesPresentPortable<Needles...>(s);
#endif
}

}  // namespace tarnel::text
