/*
 * Renders a byte string as a double-quoted, escaped text. quote walks the input one code point at
 * a time with decodeAt and picks one of five outputs. A quote or backslash gets a backslash before
 * it. A printable code point is re-encoded with appendUtf8. A control with a C name gets its short
 * escape, and any other code point gets fixed-width hex from appendHex. A byte that does not start
 * a valid UTF-8 sequence comes out alone as \xNN. isPrintable decides by utf8proc's general
 * category.
 */
#include "lib/text/quote.hpp"

#include <utf8proc.h>

#include "lib/text/utf8.hpp"

namespace tarnel::text {

namespace {

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(char32_t cp) {
    if (cp == ' ') return true;
    // clang-format off
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
        return true;
    // Separators, controls, format characters, surrogates, private-use and unassigned code points
    // all fall here and are escaped by quote.
    default:
        return false;
    }
    // clang-format on
}

// Writes exactly `digits` lowercase hex digits, the high nibble first, so only the low digits*4
// bits of value count; value 0x1F with 2 digits gives "1f".
void appendHex(std::string& out, const char* prefix, unsigned long value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(value >> shift) & 0xF]);
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    // Most texts need only their own bytes plus the two quotes; each escape grows the string past
    // this.
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (!d.valid) {
            // decodeAt gives length 1 for a bad sequence, so the next byte is tried as a fresh
            // start: the bytes C3 41 give "\xc3A".
            appendHex(out, "\\x", static_cast<unsigned char>(s[i]), 2);
            i += 1;
            continue;
        }
        i += d.length;
        const char32_t cp = d.codePoint;
        // Both are printable ASCII, so they must be caught before the isPrintable branch.
        if (cp == '"' || cp == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (isPrintable(cp)) {
            appendUtf8(out, cp);
        } else {
            switch (cp) {
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (cp < ' ' || cp == 0x7F) {
                        appendHex(out, "\\x", cp, 2);
                    } else if (cp < 0x10000) {
                        appendHex(out, "\\u", cp, 4);
                    } else {
                        // Code points above U+FFFF take eight digits: 0xE0001 gives "\U000e0001".
                        appendHex(out, "\\U", cp, 8);
                    }
            }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace tarnel::text
