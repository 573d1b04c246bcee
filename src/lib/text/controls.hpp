#pragma once
// Text that comes from the feed must never drive the terminal.

#include <string>
#include <string_view>

namespace tarnel::text {

// Replaces every control character other than tab, line feed and carriage
// return (U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, U+007F and the C1
// range U+0080-U+009F) with U+FFFD. Other bytes, invalid UTF-8 included, pass
// unchanged.
std::string sanitize(std::string_view s);
// The same, appended to `out`.
void appendSanitized(std::string& out, std::string_view s);

// True when sanitize would change nothing (the common case: no copy needed).
bool isClean(std::string_view s);

}  // namespace tarnel::text
