#include "lib/text/controls.hpp"

#include "lib/text/utf8.hpp"

namespace tarnel::text {

namespace {

bool isBlockedAscii(unsigned char b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
}

// C1 controls U+0080-U+009F are the two bytes C2 80 - C2 9F.
bool isC1At(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

bool isClean(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isBlockedAscii(static_cast<unsigned char>(s[i])) || isC1At(s, i)) return false;
    }
    return true;
}

std::string sanitize(std::string_view s) {
    if (isClean(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isBlockedAscii(static_cast<unsigned char>(s[i]))) {
            appendUtf8(out, replacementChar);
        } else if (isC1At(s, i)) {
            appendUtf8(out, replacementChar);
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace tarnel::text
