#pragma once

#include <array>
#include <string_view>

#include "lib/style/style.hpp"

namespace tarnel::render {

inline constexpr std::array<std::string_view, 10> hashPalette = {"109", "139", "144", "108", "175",
                                                                 "110", "180", "146", "138", "151"};

// One colour of hashPalette per text, the same every time: h = h*31 + c over
// the code points, unsigned 32-bit, colour h mod 10.
style::Style hashStyle(std::string_view text);

}  // namespace tarnel::render
