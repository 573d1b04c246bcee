/*
 * Maps a text to one palette colour through a hash over its code points. The styles are built once
 * at compile time, so a call only hashes and indexes.
 */
#include "render/hash_style.hpp"

#include <cstdint>

#include "lib/text/ascii.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::render {

namespace {

// Styles follow the palette's order, so the remainder picks by position.
constexpr auto hashStyles = [] {
    std::array<style::Style, hashPalette.size()> styles{};
    for (std::size_t i = 0; i < hashPalette.size(); ++i) styles[i].foreground(hashPalette[i]);
    return styles;
}();

}  // namespace

style::Style hashStyle(std::string_view text) {
    std::uint32_t h = 0;
    // Tx ids are ASCII: a byte below 0x80 is its own code point.
    const std::size_t ascii = text::asciiPrefix(text);
    for (std::size_t k = 0; k < ascii; ++k) h = h * 31u + static_cast<unsigned char>(text[k]);
    std::size_t i = ascii;
    // Past the ASCII prefix, a multi-byte sequence is decoded whole, so each code point is one
    // hash step.
    while (i < text.size()) {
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
