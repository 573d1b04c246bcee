#include "lib/ws/headers.hpp"

#include <algorithm>

#include "lib/text/case.hpp"

namespace tarnel::ws {

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [key, v] : headers) {
        if (!text::asciiEqualFold(key, name)) continue;
        if (value) {
            *value += ", ";
            *value += v;
        } else {
            value = v;
        }
    }
    return value;
}

std::string_view trimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> splitTrimmed(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(trimBlanks(s.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

bool hasToken(const std::optional<std::string>& value, std::string_view token) {
    if (!value) return false;
    const auto parts = splitTrimmed(*value, ',');
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text::asciiEqualFold(p, token); });
}

}  // namespace tarnel::ws
