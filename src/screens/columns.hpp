#pragma once
// Numbers and widths as the screens write them.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace tarnel::screens {

// n in decimal, appended.
void appendDecimal(std::string& out, std::int64_t n);

// The record's width as the columns a row is cut at.
inline int rowColumns(std::int64_t width) {
    return static_cast<int>(std::clamp<std::int64_t>(width, 0, std::numeric_limits<int>::max()));
}

}  // namespace tarnel::screens
