/*
 * Narrows string views without copying: every result views the caller's bytes and lives only as
 * long as they do. trimSpace decodes UTF-8 at both ends, while trimByte and trimBlanks strip
 * single bytes. splitTrimmed cuts at a separator byte and passes each piece through the trim
 * function it is given.
 */
#include "lib/text/trim.hpp"

#include "lib/text/utf8.hpp"

namespace tarnel::text {

namespace {

// Includes NEL, the no-break spaces and U+2000 to U+200A; U+200B is past the range and is not
// space.
bool isSpace(char32_t cp) {
    // clang-format off
    switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
    // clang-format on
}

}  // namespace

std::string_view trimByte(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) s.remove_prefix(1);
    while (!s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

std::string_view trimSpace(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        const Decoded d = decodeAt(s, start);
        // An invalid byte counts as content, so it stops the leading trim.
        if (!d.valid || !isSpace(d.codePoint)) break;
        start += d.length;
    }
    s.remove_prefix(start);
    // Walk forward, remembering where the last non-space character ended.
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        i += d.length;
        // Invalid bytes also count as content here: "a" followed by E2 80 83 (U+2003) keeps end at
        // 1 and gives "a".
        if (!d.valid || !isSpace(d.codePoint)) end = i;
    }
    return s.substr(0, end);
}

std::string_view trimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> splitTrimmed(std::string_view s, char sep, std::string_view (*trim)(std::string_view)) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        // With no separator left, at is npos and substr takes the rest. So "a,,b" gives "a", "",
        // "b", "a," gives "a", "", and an empty text gives one empty piece.
        parts.push_back(trim(s.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

}  // namespace tarnel::text
