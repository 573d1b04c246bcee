#pragma once
// Trimming and splitting short texts: lists of names, header values.

#include <string_view>
#include <vector>

namespace tarnel::text {

// Removes leading and trailing white space (ASCII and Unicode spaces).
std::string_view trimSpace(std::string_view s);

// Removes leading and trailing spaces and tabs, the blanks of HTTP.
std::string_view trimBlanks(std::string_view s);

// Removes every leading and every trailing byte c.
std::string_view trimByte(std::string_view s, char c);

// The pieces between separators, each trimmed by `trim`; empty pieces kept,
// and a text without a separator is one piece. A list a person typed takes
// trimSpace; a list of HTTP tokens, trimBlanks.
std::vector<std::string_view> splitTrimmed(std::string_view s, char sep, std::string_view (*trim)(std::string_view));

}  // namespace tarnel::text
