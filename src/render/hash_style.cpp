#include "render/hash_style.hpp"

#include <cstdint>

#include "lib/text/utf8.hpp"

namespace tarnel::render {

style::Style hashStyle(std::string_view text) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < text.size();) {
        const text::Decoded d = text::decodeAt(text, i);
        h = h * 31u + static_cast<std::uint32_t>(d.codePoint);
        i += d.length;
    }
    style::Style s;
    s.foreground(hashPalette[h % hashPalette.size()]);
    return s;
}

}  // namespace tarnel::render
