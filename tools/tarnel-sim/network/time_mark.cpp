/*
 * Writes the elapsed-time mark lines and recognises them. The reader accepts only the exact shape
 * the writer produces.
 */
#include "tarnel-sim/network/time_mark.hpp"

#include <charconv>

namespace tarnel::sim::network {

namespace {
constexpr std::string_view head = "{\"elapsed_ms\":";
}

void appendTimeMark(std::string& out, std::uint64_t elapsedMs) {
    // 24 characters hold any uint64_t, which needs at most 20 digits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, elapsedMs).ptr;
    out += head;
    out.append(digits, end);
    out += "}\n";
}

bool readTimeMark(std::string_view line, std::uint64_t& elapsedMs) {
    // The length check requires at least one digit between the head and the closing brace.
    if (line.size() <= head.size() + 1 || !line.starts_with(head) || line.back() != '}') return false;
    const std::string_view digits = line.substr(head.size(), line.size() - head.size() - 1);
    // "0" is accepted, but a number with leading zeros such as "007" is not a mark.
    if (digits.size() > 1 && digits.front() == '0') return false;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), elapsedMs);
    // The digits must parse in full; overflow makes from_chars report an error.
    return ec == std::errc() && p == digits.data() + digits.size();
}

}  // namespace tarnel::sim::network
