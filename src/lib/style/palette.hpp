#pragma once
// The 256-colour palette as RGB, and its fold onto the 16 basic colours for
// terminals that show no more.

#include <array>
#include <cstdint>

namespace tarnel::style {

struct Rgb {
    std::uint8_t r, g, b;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// Indices 0-15 are the basic colours as the usual 256-colour chart draws them
// (black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime,
// yellow, blue, fuchsia, aqua, white); 16-231 the 6x6x6 cube with the levels
// 0, 95, 135, 175, 215, 255; 232-255 the grey ramp 8, 18, ..., 238.
constexpr Rgb paletteRgb(std::uint8_t index) {
    constexpr std::array<Rgb, 16> basic{{
        // clang-format off
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
        {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
        // clang-format on
    }};
    constexpr std::array<std::uint8_t, 6> levels{0, 95, 135, 175, 215, 255};
    if (index < 16) return basic[index];
    if (index >= 232) {
        const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    const int i = index - 16;
    return {levels[i / 36], levels[(i / 6) % 6], levels[i % 6]};
}

// The basic colour (0-15) nearest to a palette entry in hue. Plain RGB
// distance would fold every pastel onto silver, and the program's good, bad
// and warning colours would look alike on a 16-colour terminal; so an entry
// with colour in it takes the basic colour of its hue (red, yellow, green,
// cyan, blue, magenta), the bright one when it is light, and a grey takes
// black, grey, silver or white by its lightness. 0-15 map to themselves.
constexpr std::uint8_t nearestBasic(std::uint8_t index) {
    if (index < 16) return index;
    const Rgb c = paletteRgb(index);
    const int max = c.r > c.g ? (c.r > c.b ? c.r : c.b) : (c.g > c.b ? c.g : c.b);
    const int min = c.r < c.g ? (c.r < c.b ? c.r : c.b) : (c.g < c.b ? c.g : c.b);
    const int chroma = max - min;
    if (chroma < 30) {
        if (max < 60) return 0;   // black
        if (max < 160) return 8;  // grey
        if (max < 224) return 7;  // silver
        return 15;                // white
    }
    // Hue in degrees, then the sextant it rounds to: 0 red, 1 yellow,
    // 2 green, 3 cyan, 4 blue, 5 magenta.
    int hue;
    if (max == c.r) {
        hue = (60 * (c.g - c.b) / chroma + 360) % 360;
    } else if (max == c.g) {
        hue = 60 * (c.b - c.r) / chroma + 120;
    } else {
        hue = 60 * (c.r - c.g) / chroma + 240;
    }
    constexpr std::array<std::uint8_t, 6> byHue{1, 3, 2, 6, 4, 5};  // maroon, olive, green, teal, navy, purple
    const std::uint8_t basic = byHue[static_cast<std::size_t>(((hue + 30) / 60) % 6)];
    return max >= 200 ? static_cast<std::uint8_t>(basic + 8) : basic;
}

// The SGR foreground code of a basic colour: 30-37, then 90-97.
constexpr int basicForegroundCode(std::uint8_t basic) { return basic < 8 ? 30 + basic : 90 + (basic - 8); }

}  // namespace tarnel::style
