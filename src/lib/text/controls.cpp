#include "lib/text/controls.hpp"

#include <array>

#include "lib/text/printable.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::text {

namespace {

// A line break or a tab from the feed would let it forge a line of its own
// (a clock, a channel, an event) or overwrite the columns before it; a blank
// keeps the width and the byte count and reads the same in a pretty-printed
// payload.
bool becomesBlank(unsigned char b) { return b == '\t' || b == '\n' || b == '\r'; }

// The bytes a control can begin with: C0 and DEL; C2 (C1 controls); D8
// (U+061C); E2 (U+200E, U+200F, U+2028-U+202E, U+2066-U+2069). Any other
// byte begins none, and a text of them is looked at a byte a step.
constexpr std::array<bool, 256> mayBeginControl = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 0x20; ++b) t[b] = true;
    t[0x7F] = t[0xC2] = t[0xD8] = t[0xE2] = true;
    return t;
}();

// The bytes of the control that begins at s[i] (0: none does). Beside the
// C0 and C1 controls, the characters that reorder what a terminal shows
// around them or break its line, though a terminal takes them for text:
// the bidirectional marks, embeddings, overrides and isolates, the Arabic
// letter mark, and the line and paragraph separators.
std::size_t controlAt(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned b = at(0);
    if (b < 0x20 || b == 0x7F) return 1;
    if (b == 0xC2) return at(1) >= 0x80 && at(1) <= 0x9F ? 2 : 0;  // U+0080-U+009F
    if (b == 0xD8) return at(1) == 0x9C ? 2 : 0;                   // U+061C
    if (b != 0xE2) return 0;
    const unsigned c = at(2);
    if (at(1) == 0x80) return c == 0x8E || c == 0x8F || (c >= 0xA8 && c <= 0xAE) ? 3 : 0;  // U+200E-F, U+2028-E
    if (at(1) == 0x81) return c >= 0xA6 && c <= 0xA9 ? 3 : 0;                              // U+2066-U+2069
    return 0;
}

}  // namespace

bool isClean(std::string_view s) {
    // Printable ASCII, the common case, is passed in a kernel's steps; from
    // the first byte that is not, the bytes are looked at one by one.
    for (std::size_t i = printablePrefix(s); i < s.size(); ++i) {
        // One test passes printable ASCII and every byte that begins no
        // control.
        if (mayBeginControl[static_cast<unsigned char>(s[i])] && controlAt(s, i) != 0) return false;
    }
    return true;
}

std::string sanitize(std::string_view s) {
    if (isClean(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    appendSanitized(out, s);
    return out;
}

void sanitizeFrom(std::string& s, std::size_t start) {
    if (start >= s.size()) return;
    if (isClean(std::string_view(s).substr(start))) return;
    const std::string tail = s.substr(start);
    s.resize(start);
    appendSanitized(s, tail);
}

void appendSanitized(std::string& out, std::string_view s) {
    if (isClean(s)) {
        out.append(s);
        return;
    }
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t control = mayBeginControl[b] ? controlAt(s, i) : 0;
        if (control == 0) {
            out.push_back(s[i++]);
            continue;
        }
        if (becomesBlank(b)) {
            out.push_back(' ');
        } else {
            appendUtf8(out, replacementChar);
        }
        i += control;
    }
}

}  // namespace tarnel::text
