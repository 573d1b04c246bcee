#pragma once
// Text that comes from the feed must never drive the terminal.

#include <string>
#include <string_view>

namespace tarnel::text {

// Tab, line feed and carriage return become one blank each, so that a text
// can never break or rewrite the one line it is shown in; every other
// control character (U+0000-U+001F, U+007F and the C1 range U+0080-U+009F)
// becomes U+FFFD, and so do the characters that would reorder the line or
// break it on the screen: the bidirectional controls U+061C, U+200E,
// U+200F, U+202A-U+202E and U+2066-U+2069, and the separators U+2028 and
// U+2029. Other bytes, invalid UTF-8 included, pass unchanged. Each control
// is one code point and so is what replaces it: widths counted in code
// points are the same before and after.
std::string sanitize(std::string_view s);
// The same, appended to `out`.
void appendSanitized(std::string& out, std::string_view s);

// The same for the end of `s` from `start` on, in place: for text appended
// first and scrubbed after. Copies only when something changes.
void sanitizeFrom(std::string& s, std::size_t start);

// True when sanitize would change nothing (the common case: no copy needed).
bool isClean(std::string_view s);

}  // namespace tarnel::text
