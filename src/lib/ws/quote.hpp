#pragma once
// Double-quoted text with backslash escapes for error messages. Kept private
// and small so it can give way to the shared text quoting.

#include <string>
#include <string_view>

namespace tarnel::ws::detail {

// \" \\ \a \b \f \n \r \t \v, \xNN for other control bytes and for bytes that
// are not valid UTF-8, \u00NN for C1 controls; everything else unchanged.
std::string quote(std::string_view s);

}  // namespace tarnel::ws::detail
