#pragma once
// Double-quoted text with backslash escapes, for the default values in the
// option listing and the text of bad boolean values.
// TODO(merge): give way to text::quote, which has the same rules.

#include <string>
#include <string_view>

namespace tarnel::flag::detail {

// \" and \\, \a \b \f \n \r \t \v, \xNN for other ASCII controls and for
// bytes that are not valid UTF-8, \uNNNN or \UNNNNNNNN for characters that are
// not printable; printable characters (letters, marks, numbers, punctuation,
// symbols and the ASCII space) stay as they are.
std::string quote(std::string_view s);

}  // namespace tarnel::flag::detail
