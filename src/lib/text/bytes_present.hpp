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
// so a text shorter than 16 bytes costs a single step. The portable twin
// looks at one byte at a time, and runs instead with the portable kernels
// forced (cpu.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "lib/text/cpu.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(TARNEL_CPU_DISPATCH)
#include <tmmintrin.h>
#endif

namespace tarnel::text {

template <char... Needles>
std::uint32_t bytesPresentPortable(std::string_view s) {
    static_assert(sizeof...(Needles) <= 8 && ((Needles != '\0') && ...));
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::uint32_t found = 0;
        for (const char c : s) found |= ((c == Needles ? 1u << I : 0u) | ...);
        return found;
    }
    (std::make_index_sequence<sizeof...(Needles)>{});
}

#if defined(__SSE2__)
namespace detail {
// keep(n), read at ramp + 16 - n: the first n bytes all ones, the rest zero.
alignas(16) inline constexpr unsigned char ramp[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The sixteen bytes at s + at, with those from s.size() on cleared.
inline __m128i loadKeeping(std::string_view s, std::size_t at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
    if (const std::size_t left = s.size() - at; left < 16)
        v = _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ramp + 16 - left)));
    return v;
}

// The bits gathered in the bytes of `seen`, as one byte.
inline std::uint32_t gathered(__m128i seen) {
    seen = _mm_or_si128(seen, _mm_srli_si128(seen, 8));
    seen = _mm_or_si128(seen, _mm_srli_si128(seen, 4));
    seen = _mm_or_si128(seen, _mm_srli_si128(seen, 2));
    seen = _mm_or_si128(seen, _mm_srli_si128(seen, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(seen)) & 0xFFu;
}
}  // namespace detail

// A comparison per needle for each sixteen bytes.
template <char... Needles>
std::uint32_t bytesPresentSse2(std::string_view s) {
    static_assert(sizeof...(Needles) <= 8 && ((Needles != '\0') && ...));
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Each byte of `seen` gathers the bits of the needles found at its place.
        __m128i seen = _mm_setzero_si128();
        for (std::size_t at = 0; at < s.size(); at += 16) {
            const __m128i v = detail::loadKeeping(s, at);
            seen = _mm_or_si128(seen, (_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(Needles)),
                                                     _mm_set1_epi8(static_cast<char>(1u << I))) |
                                       ...));
        }
        return detail::gathered(seen);
    }
    (std::make_index_sequence<sizeof...(Needles)>{});
}
#endif

#if defined(__SSE2__) && defined(TARNEL_CPU_DISPATCH)
#define TARNEL_BYTES_PRESENT_SSSE3 1
namespace detail {
// For each value of a byte's high half, the needles with that high half, a
// bit each; the same for the low half. A byte is needle i exactly when bit i
// is in both its entries.
template <char... Needles>
constexpr std::array<std::array<unsigned char, 16>, 2> nibbleTables() {
    std::array<std::array<unsigned char, 16>, 2> t{};
    const unsigned char needles[] = {static_cast<unsigned char>(Needles)...};
    for (std::size_t i = 0; i < sizeof...(Needles); ++i) {
        t[0][needles[i] >> 4] |= static_cast<unsigned char>(1u << i);
        t[1][needles[i] & 15] |= static_cast<unsigned char>(1u << i);
    }
    return t;
}
template <char... Needles>
inline constexpr auto nibbles = nibbleTables<Needles...>();
}  // namespace detail

// Every needle at once for each sixteen bytes: two table lookups by half
// byte (SSSE3), whatever the number of needles.
template <char... Needles>
__attribute__((target("ssse3"))) std::uint32_t bytesPresentSsse3(std::string_view s) {
    static_assert(sizeof...(Needles) <= 8 && ((Needles != '\0') && ...));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::nibbles<Needles...>[0].data()));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::nibbles<Needles...>[1].data()));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i seen = _mm_setzero_si128();
    for (std::size_t at = 0; at < s.size(); at += 16) {
        const __m128i v = detail::loadKeeping(s, at);
        seen = _mm_or_si128(seen, _mm_and_si128(_mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble)),
                                                _mm_shuffle_epi8(low, _mm_and_si128(v, nibble))));
    }
    return detail::gathered(seen);
}
#endif

template <char... Needles>
std::uint32_t bytesPresentReadingPast(std::string_view s) {
    if (portableKernels()) return bytesPresentPortable<Needles...>(s);
#if defined(TARNEL_BYTES_PRESENT_SSSE3)
    if (haveSsse3()) return bytesPresentSsse3<Needles...>(s);
#endif
#if defined(__SSE2__)
    return bytesPresentSse2<Needles...>(s);
#else
    return bytesPresentPortable<Needles...>(s);
#endif
}

}  // namespace tarnel::text
