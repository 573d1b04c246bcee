#pragma once
// Eight ASCII digits read as one number: the step a number's conversion
// takes eight digits at a time. The word form tests and adds up all eight
// bytes in a handful of instructions; the portable twin goes a byte at a
// time, and eightDigits runs the one cpu.hpp says.

#include <bit>
#include <cstdint>
#include <optional>

#include "lib/text/cpu.hpp"

namespace tarnel::text {

// The eight bytes of `bytes` in memory order, the first in the lowest byte
// (as a little-endian load reads them), as a number, or nothing when one of
// them is not a digit.
inline std::optional<std::uint64_t> eightDigitsPortable(std::uint64_t bytes) {
    std::uint64_t n = 0;
    for (int k = 0; k < 8; ++k) {
        const auto c = static_cast<unsigned char>(bytes >> (8 * k));
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

inline std::optional<std::uint64_t> eightDigitsWord(std::uint64_t bytes) {
    // Each byte minus '0' is 0 to 9 exactly when its high half was 3 and
    // adding 6 to the difference does not carry it past 15.
    const std::uint64_t d = bytes - 0x3030303030303030u;
    if (((bytes & 0xF0F0F0F0F0F0F0F0u) != 0x3030303030303030u) || ((d + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u))
        return std::nullopt;
    // Pairs of digits, then pairs of pairs, then the two halves.
    std::uint64_t v = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
}

// The word form reads the first digit from the lowest byte, which is the
// first in memory only on a little-endian machine.
inline std::optional<std::uint64_t> eightDigits(std::uint64_t bytes) {
    if (std::endian::native != std::endian::little || portableKernels()) return eightDigitsPortable(bytes);
    return eightDigitsWord(bytes);
}

}  // namespace tarnel::text
