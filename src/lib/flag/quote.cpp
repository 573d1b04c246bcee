/*
 * Renders text as a double-quoted literal. It walks the input one UTF-8 character at a time with
 * utf8proc and copies printable characters byte for byte. Quote, backslash and the C control
 * characters get the usual backslash escapes, and everything else gets a hex escape whose width
 * follows the size of the code point. Bytes that are not valid UTF-8 are escaped one at a time, so
 * every input byte appears in the output.
 */
#include "lib/flag/quote.hpp"

#include <utf8proc.h>

namespace tarnel::flag::detail {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, char32_t v, int digits) {
    // Writes the digits most significant first: with 2 digits, 0x7 becomes 07; with 8 digits,
    // 0x1F600 becomes 0001f600.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(v >> shift) & 0xF];
}

bool printable(char32_t c) {
    // Space belongs to category Zs, so it needs this exception to stay unescaped.
    if (c == ' ') return true;
    // Separators, controls, format, surrogate, private-use and unassigned characters are escaped;
    // letters, marks, numbers, punctuation and symbols pass through.
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    // Two extra bytes for the quotes; escapes may still grow the string.
    out.reserve(s.size() + 2);
    out += '"';
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    auto left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        // n is the character's length in bytes and c its code point.
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        if (n < 0) {
            // Not valid UTF-8 (utf8proc also refuses encoded surrogates): one byte.
            out += "\\x";
            appendHex(out, *p, 2);
            ++p;
            --left;
            continue;
        }
        const auto cp = static_cast<char32_t>(c);
        // The named escapes are checked before printability, so tab or newline never reach the hex
        // cases.
        switch (cp) {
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
                if (printable(cp)) {
                    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
                } else if (cp < 0x80) {
                    out += "\\x";
                    appendHex(out, cp, 2);
                } else if (cp < 0x10000) {
                    out += "\\u";
                    appendHex(out, cp, 4);
                } else {
                    out += "\\U";
                    appendHex(out, cp, 8);
                }
        }
        // Advances by the bytes consumed, so a multibyte printable character was copied whole
        // above.
        p += n;
        left -= n;
    }
    out += '"';
    return out;
}

}  // namespace tarnel::flag::detail
