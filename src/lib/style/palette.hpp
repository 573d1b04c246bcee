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
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
        {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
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

// The basic colour (0-15) nearest to a palette entry by plain RGB distance;
// the lower index wins a tie, so 0-15 map to themselves. Pastels land on
// silver (7) and mid greys on grey (8): a light green is closer to silver
// than to any saturated green.
constexpr std::uint8_t nearestBasic(std::uint8_t index) {
    const Rgb c = paletteRgb(index);
    std::uint8_t best = 0;
    long bestDistance = -1;
    for (std::uint8_t i = 0; i < 16; ++i) {
        const Rgb b = paletteRgb(i);
        const long dr = c.r - b.r, dg = c.g - b.g, db = c.b - b.b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// The SGR foreground code of a basic colour: 30-37, then 90-97.
constexpr int basicForegroundCode(std::uint8_t basic) { return basic < 8 ? 30 + basic : 90 + (basic - 8); }

}  // namespace tarnel::style
