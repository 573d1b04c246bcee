#pragma once
// HTTP header lists as both ends of the opening handshake read them: names
// compared without regard to case, values as comma-separated tokens trimmed
// of blanks (text::splitTrimmed with text::trimBlanks).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel::ws {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every value of the header (name compared without case) joined with ", ",
// or nothing when the header is absent.
std::optional<std::string> headerValue(const Headers& headers, std::string_view name);

// Whether one of the comma-separated tokens of value equals token, without case.
bool hasToken(const std::optional<std::string>& value, std::string_view token);

}  // namespace tarnel::ws
