/*
 * Reads header lists the way the handshake checks need: every line of one name, matched without
 * case, is joined into a single value that hasToken then splits back into trimmed tokens.
 */
#include "lib/ws/headers.hpp"

#include <algorithm>

#include "lib/text/case.hpp"
#include "lib/text/trim.hpp"

namespace tarnel::ws {

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [key, v] : headers) {
        if (!text::asciiEqualFold(key, name)) continue;
        // Two Upgrade lines "a" and "b" give "a, b".
        if (value) {
            *value += ", ";
            *value += v;
        } else {
            value = v;
        }
    }
    return value;
}

bool hasToken(const std::optional<std::string>& value, std::string_view token) {
    if (!value) return false;
    const auto parts = text::splitTrimmed(*value, ',', text::trimBlanks);
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text::asciiEqualFold(p, token); });
}

}  // namespace tarnel::ws
