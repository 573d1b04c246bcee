#pragma once
// The frame both screens share: the banner at the top and the separator
// line. Every styled piece of a screen is rendered by itself, so it carries
// its own opening and closing sequences and the gaps between pieces stay
// outside every style.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"

namespace tarnel::screens {

inline constexpr style::Style bannerStyle = style::Style().foreground("110");

// Backslashes and the backtick are part of the drawing.
inline constexpr std::array<std::string_view, 4> bannerRows = {
    R"( _____  _    ___  _  _ ___ _)",
    R"(|_   _|/_\  | _ \| \| __| |)",
    R"(  | | / _ \ |   /| .` | _|| |__)",
    R"(  |_|/_/ \_\|_|_\|_|\_|___|____|)",
};

// Four rows, each indented by two blanks.
void appendBanner(std::string& out, style::Profile profile);

// width times "─" in the dim style, and a line break: one separator line.
std::string separatorLine(std::int64_t width, style::Profile profile);

}  // namespace tarnel::screens
