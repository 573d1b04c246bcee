#pragma once
// Base64 with the standard alphabet and "=" padding: the one the whole tree
// uses, for the feed's transactions, the WebSocket keys and the simulator.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::text {

// The bytes as base64, appended to `out`: no allocation when `out` has room.
void base64EncodeTo(std::string& out, std::string_view bytes);

// The room the bytes of a text of `size` characters can take.
constexpr std::size_t base64DecodedRoom(std::size_t size) { return size / 4 * 3; }

// Decodes `text` into `out`, which has base64DecodedRoom(text.size()) bytes
// of room; `written` says how many it took. Carriage returns and line feeds
// are skipped; unpadded text, a character outside the alphabet, or padding
// anywhere but at the end fails, and what `out` holds then means nothing.
bool base64DecodeTo(std::string_view text, char* out, std::size_t& written);

}  // namespace tarnel::text
