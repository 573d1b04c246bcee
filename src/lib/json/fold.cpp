#include "lib/json/fold.hpp"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

#include "lib/json/codepoints.hpp"

namespace tarnel::json::detail {

char32_t simpleFold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    utf8proc_int32_t folded[4];
    int lastBoundClass = 0;
    const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded, 4,
                                           UTF8PROC_CASEFOLD, &lastBoundClass);
    if (n == 1) return static_cast<char32_t>(folded[0]);
    // utf8proc folds fully, and a full folding of several code points (ß to
    // ss) has no simple counterpart except the few upper-case letters whose
    // simple folding is their lower case (capital sharp s, Greek capitals with
    // prosgegrammeni). Dotted capital I has no simple folding at all.
    if (n > 1 && c != 0x130) return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    return c;
}

bool plainAscii(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    // Eight bytes at a time: no high bit set and no backslash (the word test
    // is exact for "some byte is a backslash").
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    for (; end - p >= 8; p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        const std::uint64_t backslash = v ^ (ones * '\\');
        if ((v | ((backslash - ones) & ~backslash)) & highs) return false;
    }
    for (; p < end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b >= 0x80 || b == '\\') return false;
    }
    return true;
}

bool asciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

bool keyEquals(std::string_view keyContent, std::string_view name, bool fold) {
    // The common case: both sides plain ASCII, the key without escapes.
    if (plainAscii(keyContent) && plainAscii(name))
        return fold ? asciiEqualFold(keyContent, name) : keyContent == name;
    CodePoints key(keyContent);
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* const end = p + name.size();
    char32_t k;
    while (key.next(k)) {
        if (p >= end) return false;
        const text::Decoded s = decodeAt(p, end);
        p += s.length;
        const char32_t n = s.codePoint;
        if (k != n && !(fold && simpleFold(k) == simpleFold(n))) return false;
    }
    return p == end;
}

}  // namespace tarnel::json::detail
