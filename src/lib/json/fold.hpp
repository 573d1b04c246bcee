#pragma once
// Matching a member's key with a field's name, exactly or without regard to
// letter case.

#include <string_view>

namespace tarnel::json::detail {

// The simple case folding of one code point (the single code point that
// stands for all of its case forms: K, k and KELVIN SIGN all give k).
char32_t simpleFold(char32_t c);

// True when s holds only ASCII bytes and no backslash: as a key's content it
// then decodes to itself.
bool plainAscii(std::string_view s);

// ASCII-only comparison without regard to case.
bool asciiEqualFold(std::string_view a, std::string_view b);

// Does the decoded content of a key token equal `name` (plain UTF-8 text)?
// With `fold`, code points are compared after simpleFold.
bool keyEquals(std::string_view keyContent, std::string_view name, bool fold);

}  // namespace tarnel::json::detail
