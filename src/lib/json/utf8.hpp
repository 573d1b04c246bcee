#pragma once
// The little UTF-8 this layer needs on its own: decoding one sequence with the
// strict rules (no overlong forms, no encoded surrogates, nothing past
// U+10FFFF) and encoding a code point.

#include <cstddef>
#include <string>

namespace tarnel::json::detail {

inline constexpr char32_t replacement = 0xFFFD;

struct Utf8Step {
    char32_t codePoint;  // U+FFFD when the byte does not begin a valid sequence
    std::size_t length;  // bytes taken: the whole sequence, or 1 for a bad byte
    bool valid;
};

// Decodes the sequence that begins at p (p < end).
inline Utf8Step decodeUtf8(const unsigned char* p, const unsigned char* end) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return {b0, 1, true};
    const std::size_t left = static_cast<std::size_t>(end - p);
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (cont(1)) return {char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F), 2, true};
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        // E0 needs A0..BF next (no overlong form), ED needs 80..9F (no surrogate).
        const bool second = left > 1 && (b0 == 0xE0   ? p[1] >= 0xA0 && p[1] <= 0xBF
                                         : b0 == 0xED ? p[1] >= 0x80 && p[1] <= 0x9F
                                                      : (p[1] & 0xC0) == 0x80);
        if (second && cont(2))
            return {char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F), 3,
                    true};
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        // F0 needs 90..BF next (no overlong form), F4 needs 80..8F (<= U+10FFFF).
        const bool second = left > 1 && (b0 == 0xF0   ? p[1] >= 0x90 && p[1] <= 0xBF
                                         : b0 == 0xF4 ? p[1] >= 0x80 && p[1] <= 0x8F
                                                      : (p[1] & 0xC0) == 0x80);
        if (second && cont(2) && cont(3))
            return {char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                        char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F),
                    4, true};
    }
    return {replacement, 1, false};
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        const char b[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        const char b[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                           char(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[4] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                           char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        out.append(b, 4);
    }
}

}  // namespace tarnel::json::detail
