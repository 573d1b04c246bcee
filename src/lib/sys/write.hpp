#pragma once

#include <string_view>

namespace tarnel::sys {

// Writes all of data to the file descriptor, through short writes and
// interrupted calls. False when the descriptor fails (a closed pipe, say).
bool writeAll(int fd, std::string_view data);

}  // namespace tarnel::sys
