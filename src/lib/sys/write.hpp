#pragma once
// Writing everything to a descriptor, and giving up on an output that does
// not drain once the program is told to stop.

#include <chrono>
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

// A description of its own on the terminal that fd is, opened write-only and
// non-blocking: a write to it never waits for a terminal that does not read
// (a frozen window, a stalled link), and its flags are nobody else's (the
// shell's descriptors share theirs with ours). -1 when fd is no terminal or
// none can be opened. The caller closes it.
int openTerminalNonBlocking(int fd);

// Writes all of data to fd, a non-blocking descriptor, waiting for room for
// at most `limit` in all. False when the rest could not be written by then or
// the descriptor failed. Async-signal-safe.
bool writeWithin(int fd, std::string_view data, std::chrono::milliseconds limit);

// writeAll, but when fd is a terminal through a description of its own, for
// at most `limit`: a line written on the way out must not keep the program
// from ending when the terminal does not take it.
bool writeAllWithin(int fd, std::string_view data, std::chrono::milliseconds limit);

}  // namespace tarnel::sys
