#pragma once
// Base64 with the standard alphabet and "=" padding.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::text {

std::string base64Encode(std::string_view bytes);
// The same appended to `out`: no allocation when `out` has room.
void base64EncodeTo(std::string& out, std::string_view bytes);

// Carriage returns and line feeds are skipped; unpadded text, a character
// outside the alphabet, or padding anywhere but at the end fails.
std::optional<std::string> base64Decode(std::string_view text);
// The same into `out`, replacing its content and reusing its capacity; false
// (and `out` left holding no meaningful text) when the text does not decode.
bool base64Decode(std::string_view text, std::string& out);
// The same appended to `out`; on failure `out` is as it was.
bool base64DecodeAppend(std::string_view text, std::string& out);
// The room the bytes of a text of `size` characters can take.
constexpr std::size_t base64DecodedRoom(std::size_t size) { return size / 4 * 3; }
// The same written to `out`, which has base64DecodedRoom(text.size()) bytes
// of room: `written` says how many it took. On failure what `out` holds
// means nothing.
bool base64DecodeTo(std::string_view text, char* out, std::size_t& written);

}  // namespace tarnel::text
