#include "render/hash_style.hpp"

#include <cstdint>

#include "lib/text/utf8.hpp"

namespace tarnel::render {

style::Style hashStyle(std::string_view text) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tx ids are ASCII: a byte below 0x80 is its own code point.
        const auto b = static_cast<unsigned char>(text[i]);
        const text::Decoded d = b < 0x80 ? text::Decoded{b, 1, true} : text::decodeAt(text, i);
        h = h * 31u + static_cast<std::uint32_t>(d.codePoint);
        i += d.length;
    }
    style::Style s;
    s.foreground(hashPalette[h % hashPalette.size()]);
    return s;
}

}  // namespace tarnel::render
