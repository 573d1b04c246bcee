#include <string>

#include "lib/json/codepoints.hpp"
#include "lib/json/scan.hpp"
#include "lib/json/value.hpp"
#include "lib/text/ascii.hpp"

namespace tarnel::json {

namespace {

// How many bytes at the start of a string token's content decode to
// themselves: no escape and valid UTF-8.
std::size_t plainPrefix(std::string_view content) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(content.data());
    const auto* const end = begin + content.size();
    // ASCII without a backslash decodes to itself: the kernel's steps find
    // where it ends.
    const unsigned char* p = begin + text::asciiPrefixWithout(content, '\\');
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
    return static_cast<std::size_t>(p - begin);
}

// Decodes content from `at` on, appending to out.
void decodeRest(std::string_view content, std::size_t at, std::string& out) {
    detail::CodePoints rest(content.substr(at));
    char32_t c;
    while (rest.next(c)) text::appendUtf8(out, c);
}

}  // namespace

void decodeString(std::string_view token, std::string& out) {
    const std::string_view content = detail::unquote(token);
    // Most strings of the feed have no escape and are valid UTF-8: copy them
    // whole, and decode only from the first byte that needs it.
    const std::size_t plain = plainPrefix(content);
    out.assign(content.data(), plain);
    if (plain < content.size()) decodeRest(content, plain, out);
}

std::string_view decodeStringView(std::string_view token, std::string& storage) {
    const std::string_view content = detail::unquote(token);
    const std::size_t plain = plainPrefix(content);
    if (plain == content.size()) return content;
    storage.assign(content.data(), plain);
    decodeRest(content, plain, storage);
    return storage;
}

std::size_t plainStringToken(std::string_view text) {
    if (text.empty() || text.front() != '"') return 0;
    bool plain = false;
    const char* const next = detail::scanString(text.data(), text.data() + text.size(), plain);
    return next != nullptr && plain ? static_cast<std::size_t>(next - text.data()) : 0;
}

}  // namespace tarnel::json
