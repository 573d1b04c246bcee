#pragma once

#include <string>
#include <string_view>

namespace tarnel::text {

// A text in double quotes with backslash escapes: \" and \\, \a \b \f \n \r
// \t \v, \xNN for bytes that are not valid UTF-8, \uNNNN or \UNNNNNNNN for
// other characters that are not printable. Printable characters stay as they
// are.
std::string quote(std::string_view s);

}  // namespace tarnel::text
