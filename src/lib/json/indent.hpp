#pragma once
// Re-indenting a JSON document for reading: the tokens stay byte for byte,
// only the white space between them changes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::json {

// Every member and element on its own line, two spaces per level of nesting,
// a closing bracket at the level of its opening line, "key": value with one
// space, commas at the ends of lines, empty {} and [] kept on one line, no
// line break after the last line. Nothing when doc is not exactly one valid
// JSON value (white space around it is allowed and dropped), and nothing when
// the result would pass maxSize bytes: indentation grows with depth, so a
// megabyte of deeply nested items could otherwise ask for gigabytes.
inline constexpr std::size_t maxIndentedSize = std::size_t{64} << 20;
std::optional<std::string> reindent(std::string_view doc, std::size_t maxSize = maxIndentedSize);

}  // namespace tarnel::json
