#pragma once
// Writing everything to a descriptor, and giving up on an output that does
// not drain once the program is told to stop.

#include <string_view>

#include "lib/context/context.hpp"

namespace tarnel::sys {

// Writes all of data to the file descriptor, through short writes and
// interrupted calls. False when the descriptor fails (a closed pipe, say).
bool writeAll(int fd, std::string_view data);

// The same, but false as soon as `stop` is done, even while the write is
// blocked on a reader that never reads (a full pipe, a stopped terminal):
// wakeWriter() interrupts the blocked call, and what was not written is
// abandoned. One thread at a time may write this way.
bool writeAll(int fd, std::string_view data, const context::Context& stop);

// Interrupts the thread blocked in writeAll(fd, data, stop), if any, until it
// has seen that stop is done and returned. Call it after cancelling stop.
void wakeWriter();

}  // namespace tarnel::sys
