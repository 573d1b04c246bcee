#pragma once
// UTF-8 walking, widths that count code points, and cuts that count bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::text {

inline constexpr char32_t replacementChar = 0xFFFD;

struct Decoded {
    char32_t codePoint;  // U+FFFD for a byte that does not begin a valid sequence
    std::size_t length;  // bytes consumed, at least 1
    bool valid;
};

// Decodes the code point that starts at byte `at` (at < s.size()). An invalid
// or truncated sequence yields U+FFFD and advances one byte.
Decoded decodeAt(std::string_view s, std::size_t at);

void appendUtf8(std::string& out, char32_t codePoint);

// True when every byte belongs to a well-formed sequence.
bool validUtf8(std::string_view s);

// Number of code points; every invalid byte counts as one.
std::size_t codePoints(std::string_view s);

// Appends s to `out`, padded with spaces on the right to `width` code
// points; never cuts.
void appendPadRight(std::string& out, std::string_view s, std::size_t width);

// The first n bytes (all of s when shorter); may split a character.
std::string_view cutBytes(std::string_view s, std::size_t n);

}  // namespace tarnel::text
