/*
 * Parses a byte count with an optional binary suffix. The suffix is stripped and sets the shift,
 * the digits are read whole by from_chars, and the result is shifted into bytes.
 */
#include "tarnel-sim/server/byte_size.hpp"

#include <charconv>
#include <cstdint>

namespace tarnel::sim::server {

bool byteSize(std::string text, std::size_t& out) {
    int shift = 0;
    if (!text.empty()) {
        // clang-format off
        switch (text.back()) {
        case 'K': case 'k': shift = 10; break;
        case 'M': case 'm': shift = 20; break;
        case 'G': case 'g': shift = 30; break;
        }
        // clang-format on
        if (shift) text.pop_back();
    }
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, n);
    // The range is checked before shifting. On a 32-bit size_t, "16G" fails because SIZE_MAX >> 30
    // is 3. A lone "K" is empty after stripping and fails.
    if (text.empty() || ec != std::errc() || p != end || n > (std::uint64_t{SIZE_MAX} >> shift)) return false;
    out = static_cast<std::size_t>(n << shift);
    return true;
}

}  // namespace tarnel::sim::server
