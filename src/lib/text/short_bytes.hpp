#pragma once
// Copies and comparisons of a few bytes without a call: the pieces of a line
// (a number, an amount, a name) and the names of a record's fields are
// mostly under sixteen bytes, where a call to memcpy or memcmp costs more
// than the work.
//
// Each kernel K comes in two forms, KFast (up to sixteen bytes in two
// fixed-size loads that may overlap each other, within the n bytes; more
// by the call) and KPortable (a byte at a time), and K runs the one cpu.hpp
// says.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib/text/cpu.hpp"

namespace tarnel::text {

// Copies n bytes from src to dst (not overlapping). With n = 0 either may be
// null, as the data of an empty string_view may be.
inline void copyShortPortable(char* dst, const char* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

inline void copyShortFast(char* dst, const char* src, std::size_t n) {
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

inline void copyShort(char* dst, const char* src, std::size_t n) {
    if (portableKernels()) {
        copyShortPortable(dst, src, n);
    } else {
        copyShortFast(dst, src, n);
    }
}

// Whether a and b hold the same bytes.
inline bool sameBytesPortable(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline bool sameBytesFast(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    auto load = [](const char* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (n >= 8 && n <= 16)
        return load(a.data(), std::uint64_t{}) == load(b.data(), std::uint64_t{}) &&
               load(a.data() + n - 8, std::uint64_t{}) == load(b.data() + n - 8, std::uint64_t{});
    if (n >= 4 && n < 8)
        return load(a.data(), std::uint32_t{}) == load(b.data(), std::uint32_t{}) &&
               load(a.data() + n - 4, std::uint32_t{}) == load(b.data() + n - 4, std::uint32_t{});
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    return std::memcmp(a.data(), b.data(), n) == 0;
}

inline bool sameBytes(std::string_view a, std::string_view b) {
    return portableKernels() ? sameBytesPortable(a, b) : sameBytesFast(a, b);
}

}  // namespace tarnel::text
