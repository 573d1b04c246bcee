#pragma once
// Copies of a few bytes without a call: the pieces of a line (a number, an
// amount, a name) are mostly under sixteen bytes, where a call to memcpy
// costs more than the copy.

#include <cstddef>
#include <cstring>

namespace tarnel::text {

// Copies n bytes from src to dst (not overlapping). Up to sixteen bytes take
// two fixed-size copies that may overlap each other, reading and writing only
// within the n bytes; more take memcpy. With n = 0 either may be null, as the
// data of an empty string_view may be.
inline void copyShort(char* dst, const char* src, std::size_t n) {
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(dst, src, n);
            return;
        }
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

}  // namespace tarnel::text
