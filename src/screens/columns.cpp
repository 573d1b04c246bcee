/*
 * Appends n in decimal via to_chars; 24 bytes hold any int64, at most 20 characters.
 */
#include "screens/columns.hpp"

#include <charconv>

namespace tarnel::screens {

void appendDecimal(std::string& out, std::int64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

}  // namespace tarnel::screens
