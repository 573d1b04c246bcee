#include "lib/json/fold.hpp"

#include <utf8proc.h>

#include "lib/json/codepoints.hpp"
#include "lib/text/ascii.hpp"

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

bool plainAscii(std::string_view s) { return text::asciiPrefixWithout(s, '\\') == s.size(); }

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
