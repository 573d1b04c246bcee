/*
 * Decodes and encodes UTF-8 one code point at a time. decodeAt is the one decoder that validUtf8,
 * codePoints and appendPadRight build on, and appendUtf8 is its inverse. An invalid byte always
 * decodes as a one-byte U+FFFD with valid false, so each walk moves forward at least one byte per
 * step.
 */
#include "lib/text/utf8.hpp"

#include "lib/text/ascii.hpp"

namespace tarnel::text {

Decoded decodeAt(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t length;
    char32_t cp;
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and 0xF5 and above only values past
    // U+10FFFF, so they fall to the invalid branch, as do stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {replacementChar, 1, false};
    }
    // A sequence cut off by the end of s is invalid and is stepped over one byte at a time.
    if (at + length > s.size()) return {replacementChar, 1, false};
    // E2 82 AC: cp starts at 0x2, becomes (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC,
    // which is at least 0x800, giving U+20AC.
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(at + i);
        // A byte that is not 10xxxxxx ends the sequence with length 1, so the walk resumes at the
        // next byte, which may itself be a lead.
        if ((b & 0xC0) != 0x80) return {replacementChar, 1, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are not
    // characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {replacementChar, 1, false};
    return {cp, length, true};
}

void appendUtf8(std::string& out, char32_t cp) {
    // Values with no UTF-8 form become U+FFFD, so the branches below only encode characters.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = replacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9: 0xE9>>6 = 3 gives C3, and 0xE9&0x3F = 0x29 gives A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::size_t codePoints(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        // ASCII is by far the common case: a run of it is passed in the
        // kernel's steps, a byte a code point.
        const std::size_t ascii = asciiPrefix(s.substr(i));
        i += ascii;
        n += ascii;
        // The ASCII run reached the end, and there is no byte left to decode.
        if (i == s.size()) break;
        // A non-ASCII step counts one code point whether valid or not; an invalid one advances a
        // single byte.
        i += decodeAt(s, i).length;
        ++n;
    }
    return n;
}

void appendPadRight(std::string& out, std::string_view s, std::size_t width) {
    // Width is in code points, not terminal columns: a wide character or a combining mark counts
    // as one like any other.
    const std::size_t n = codePoints(s);
    out.append(s);
    if (n < width) out.append(width - n, ' ');
}

// substr clamps n to the size, so a larger n returns all of s.
std::string_view cutBytes(std::string_view s, std::size_t n) { return s.substr(0, n); }

}  // namespace tarnel::text
