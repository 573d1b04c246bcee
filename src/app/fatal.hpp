#pragma once
// The fatal line: local date and time, then the error, on standard error.

#include <ctime>
#include <string>
#include <string_view>

namespace tarnel::app {

// "2026/12/15 05:29:54 <message>\n" for the local time `when`, with the
// message scrubbed of control characters as feed text is.
std::string fatalLine(std::time_t when, std::string_view message);

// Writes the fatal line for now and ends the process with status 1 at once,
// without running any clean-up.
[[noreturn]] void fatal(std::string_view message);

}  // namespace tarnel::app
