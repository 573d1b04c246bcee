#include "render/hash_style.hpp"

#include <cstdint>
#include <cstring>

#include "lib/text/utf8.hpp"

namespace tarnel::render {

namespace {

constexpr auto hashStyles = [] {
    std::array<style::Style, hashPalette.size()> styles{};
    for (std::size_t i = 0; i < hashPalette.size(); ++i) styles[i].foreground(hashPalette[i]);
    return styles;
}();

}  // namespace

style::Style hashStyle(std::string_view text) {
    std::uint32_t h = 0;
    std::size_t i = 0;
    // Eight ASCII bytes at a time, unrolled: a shown id is exactly eight.
    for (; text.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0) break;
        for (int k = 0; k < 8; ++k) h = h * 31u + static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    }
    while (i < text.size()) {
        // Tx ids are ASCII: a byte below 0x80 is its own code point.
        if (const auto b = static_cast<unsigned char>(text[i]); b < 0x80) {
            h = h * 31u + b;
            ++i;
            continue;
        }
        const text::Decoded d = text::decodeAt(text, i);
        h = h * 31u + static_cast<std::uint32_t>(d.codePoint);
        i += d.length;
    }
    return hashStyles[h % hashStyles.size()];
}

}  // namespace tarnel::render
