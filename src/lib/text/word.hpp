#pragma once
// Eight bytes as one word: the unit of the kernels' word steps, which need
// no instruction set. A test of a word sets the high bit of each byte it
// flags; the tests are exact for the first byte they flag, and some may
// also flag bytes after it (a borrow carries into the next byte).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnel::text {

inline constexpr std::uint64_t everyByte(std::uint8_t b) { return 0x0101010101010101u * b; }
inline constexpr std::uint64_t highBits = everyByte(0x80);

// The eight bytes at p, from any address.
inline std::uint64_t loadWord(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many bytes of a word loaded from memory come before the first one a
// test flagged (flags: not zero). On a little-endian machine the lowest flag
// is the first byte; elsewhere a later byte's false flag could come first,
// so this says 0 and the caller goes on a byte at a time.
inline std::size_t bytesBeforeFlag(std::uint64_t flags) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(flags) / 8);
    return 0;
}

}  // namespace tarnel::text
