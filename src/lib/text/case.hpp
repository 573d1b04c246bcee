#pragma once
// Letter case: ASCII letters compared without regard to it, and a
// character's lower case and simple case folding by Unicode's tables.

#include <string_view>

namespace tarnel::text {

// Whether a and b are the same but for the case of ASCII letters; every
// other byte must be equal as it is (HTTP header names, JSON keys).
bool asciiEqualFold(std::string_view a, std::string_view b);

// A character's lower case by its one-to-one mapping: KELVIN SIGN gives k,
// DOTTED CAPITAL I gives i; a character without one is itself.
char32_t toLower(char32_t c);

// The simple case folding of a character: the single character that stands
// for all of its case forms (K, k and KELVIN SIGN all give k).
char32_t simpleFold(char32_t c);

}  // namespace tarnel::text
