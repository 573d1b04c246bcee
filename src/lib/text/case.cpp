#include "lib/text/case.hpp"

#include <utf8proc.h>

#include <cstddef>

namespace tarnel::text {

bool asciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

char32_t toLower(char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); }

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
    if (n > 1 && c != 0x130) return toLower(c);
    return c;
}

}  // namespace tarnel::text
