#pragma once
// What a key does to the monitor, by the key's name alone.

#include <string_view>

#include "lib/tui/program.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor {

// Only one mode sees a key: the filter being typed, else the help screen
// (any key closes it), else the normal bindings. Returns the quit command, a
// connect command, or none.
tui::Cmd handleKey(model& m, std::string_view key);

}  // namespace tarnel::monitor
