#pragma once
// Conveniences the tests write text with, over the one form of each that the
// program uses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/text/base64.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::text::testing {

inline std::string base64Encode(std::string_view bytes) {
    std::string out;
    base64EncodeTo(out, bytes);
    return out;
}

// The decoded bytes appended to `out`; on failure `out` is as it was.
inline bool base64DecodeAppend(std::string_view text, std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + base64DecodedRoom(text.size()));
    std::size_t n = 0;
    const bool ok = base64DecodeTo(text, out.data() + at, n);
    out.resize(ok ? at + n : at);
    return ok;
}

// The same into `out`, replacing its content.
inline bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    return base64DecodeAppend(text, out);
}

inline std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    if (!base64Decode(text, out)) return std::nullopt;
    return out;
}

// s padded with spaces on the right to `width` code points; never cuts.
inline std::string padRight(std::string_view s, std::size_t width) {
    std::string out;
    appendPadRight(out, s, width);
    return out;
}

// The same on the left, appended to `out`.
inline void appendPadLeft(std::string& out, std::string_view s, std::size_t width) {
    const std::size_t n = codePoints(s);
    if (n < width) out.append(width - n, ' ');
    out.append(s);
}

inline std::string padLeft(std::string_view s, std::size_t width) {
    std::string out;
    appendPadLeft(out, s, width);
    return out;
}

}  // namespace tarnel::text::testing
