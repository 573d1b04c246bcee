#pragma once

#include <string>
#include <string_view>

namespace tarnel::feed {

inline constexpr std::string_view programName = "mossgrove-tarnel";
inline constexpr std::string_view appVersion = "1.0.0";

// "mossgrove-tarnel/1.0.0", the User-Agent of every handshake.
std::string userAgent();

}  // namespace tarnel::feed
