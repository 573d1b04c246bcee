#pragma once
// Conveniences the tests read JSON with, over the one form of each that the
// program uses.

#include <string>
#include <string_view>

#include "lib/json/value.hpp"

namespace tarnel::json::testing {

// The decoded text of a string token, as decodeString gives it.
inline std::string decodeString(std::string_view token) {
    std::string out;
    json::decodeString(token, out);
    return out;
}

}  // namespace tarnel::json::testing
