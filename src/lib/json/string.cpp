#include <cstdint>
#include <cstring>

#include "lib/json/codepoints.hpp"
#include "lib/json/value.hpp"

namespace tarnel::json {

void decodeString(std::string_view token, std::string& out) {
    const std::string_view content = detail::unquote(token);
    const auto* const begin = reinterpret_cast<const unsigned char*>(content.data());
    const auto* const end = begin + content.size();

    // Most strings of the feed have no escape and are valid UTF-8: copy them
    // whole, and decode only from the first byte that needs it.
    const unsigned char* p = begin;
    // ASCII without a backslash, eight bytes at a time.
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    while (end - p >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        const std::uint64_t backslash = v ^ (ones * '\\');
        if ((v | ((backslash - ones) & ~backslash)) & highs) break;
        p += 8;
    }
    while (p < end) {
        if (*p < 0x80) {
            if (*p == '\\') break;
            ++p;
            continue;
        }
        const text::Decoded s = detail::decodeAt(p, end);
        if (!s.valid) break;
        p += s.length;
    }
    out.assign(content.data(), static_cast<std::size_t>(p - begin));
    if (p == end) return;

    detail::CodePoints rest(content.substr(static_cast<std::size_t>(p - begin)));
    char32_t c;
    while (rest.next(c)) text::appendUtf8(out, c);
}

std::string decodeString(std::string_view token) {
    std::string out;
    decodeString(token, out);
    return out;
}

}  // namespace tarnel::json
