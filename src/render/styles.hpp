#pragma once
// The styles every line and screen of the program shares.

#include <map>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"

namespace tarnel::render {

extern const style::Style dimStyle;   // foreground 243
extern const style::Style boldStyle;  // bold
extern const style::Style goodStyle;  // foreground 151
extern const style::Style badStyle;   // foreground 174
extern const style::Style warnStyle;  // foreground 186

// Channel name to palette index; any other name takes 245.
extern const std::map<std::string, std::string, std::less<>> channelColors;

// A style with the channel's foreground and nothing else: one of a few
// constants, built before any other static object is ready from the same
// table channelColors is built from.
const style::Style& channelStyle(std::string_view channel);

}  // namespace tarnel::render
