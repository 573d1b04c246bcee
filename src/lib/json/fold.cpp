/*
 * Compares a key token's content with a field name, exactly or case-folded: plain ASCII on both
 * sides is compared byte for byte, and anything else decodes the key's escapes and the name's
 * UTF-8 one code point at a time.
 */
#include "lib/json/fold.hpp"

#include "lib/json/codepoints.hpp"
#include "lib/text/ascii.hpp"
#include "lib/text/case.hpp"

namespace tarnel::json::detail {

bool plainAscii(std::string_view s) { return text::asciiPrefixWithout(s, '\\') == s.size(); }

bool keyEquals(std::string_view keyContent, std::string_view name, bool fold) {
    // The common case: both sides plain ASCII, the key without escapes.
    if (plainAscii(keyContent) && plainAscii(name))
        return fold ? text::asciiEqualFold(keyContent, name) : keyContent == name;
    CodePoints key(keyContent);
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* const end = p + name.size();
    char32_t k;
    while (key.next(k)) {
        if (p >= end) return false;
        const text::Decoded s = decodeAt(p, end);
        p += s.length;
        const char32_t n = s.codePoint;
        if (k != n && !(fold && text::simpleFold(k) == text::simpleFold(n))) return false;
    }
    // Both sides must end together, so a key "ab" against the name "abc" fails here.
    return p == end;
}

}  // namespace tarnel::json::detail
