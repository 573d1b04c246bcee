#include "lib/text/controls.hpp"

#include <cstdint>
#include <cstring>

#include "lib/text/printable.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::text {

namespace {

bool isBlockedAscii(unsigned char b) { return b < 0x20 || b == 0x7F; }

// A line break or a tab from the feed would let it forge a line of its own
// (a clock, a channel, an event) or overwrite the columns before it; a blank
// keeps the width and the byte count and reads the same in a pretty-printed
// payload.
bool becomesBlank(unsigned char b) { return b == '\t' || b == '\n' || b == '\r'; }

// C1 controls U+0080-U+009F are the two bytes C2 80 - C2 9F.
bool isC1At(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

bool isClean(std::string_view s) {
    std::size_t i = 0;
    // Eight bytes at a time while they are printable ASCII; from the first
    // word that is not, the bytes are looked at one by one.
    for (; s.size() - i >= 8; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, s.data() + i, 8);
        if (printableFlags(v) != allPrintableFlags) break;
    }
    for (; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // One test passes printable ASCII and every byte that starts no C1.
        if (b >= 0x20 && b != 0x7F && b != 0xC2) continue;
        if (isBlockedAscii(b) || isC1At(s, i)) return false;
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
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (becomesBlank(b)) {
            out.push_back(' ');
        } else if (isBlockedAscii(b)) {
            appendUtf8(out, replacementChar);
        } else if (isC1At(s, i)) {
            appendUtf8(out, replacementChar);
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
}

}  // namespace tarnel::text
