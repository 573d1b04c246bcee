#pragma once
// Matching a member's key with a field's name, exactly or without regard to
// letter case.

#include <string_view>

namespace tarnel::json::detail {

// True when s holds only ASCII bytes and no backslash: as a key's content it
// then decodes to itself.
bool plainAscii(std::string_view s);

// Does the decoded content of a key token equal `name` (plain UTF-8 text)?
// With `fold`, code points are compared after text::simpleFold.
bool keyEquals(std::string_view keyContent, std::string_view name, bool fold);

}  // namespace tarnel::json::detail
