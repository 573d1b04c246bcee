/*
 * Renders bytes as a double-quoted literal for error messages in one pass. A byte of 0x80 or more
 * is first tried as the start of a valid UTF-8 sequence through utf8Length, which also yields the
 * code point. Any byte that does not start one goes through the per-byte escapes.
 */
#include "lib/ws/quote.hpp"

namespace tarnel::ws::detail {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    std::size_t n;
    char32_t min;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 are refused here, since they could only begin
    // overlong or out-of-range sequences.
    if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; cp = b & 0x07; min = 0x10000; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms are refused: E0 80 80 decodes to 0, below the minimum 0x800. So are
    // surrogates and values past U+10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            char32_t cp = 0;
            if (std::size_t n = utf8Length(s, i, cp)) {
                if (cp <= 0x9F) {
                    out += "\\u00";
                    out += hexDigits[cp >> 4];
                    out += hexDigits[cp & 0xF];
                } else {
                    out.append(s.substr(i, n));
                }
                i += n;
                continue;
            }
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
            // A byte that is not valid UTF-8, such as 0xFF, ends up here as \xff.
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += hexDigits[c >> 4];
                out += hexDigits[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace tarnel::ws::detail
