#pragma once
// The signal task: interrupt and termination signals cancel a context.

#include <memory>
#include <string>

#include "lib/context/context.hpp"

namespace tarnel::sys {

// Blocks SIGINT and SIGTERM in the calling thread (call it before any other
// thread starts, so every thread inherits the mask) and starts a task that
// waits for them. The first one cancels ctx and wakes a writer blocked in
// writeAll(fd, data, *ctx), so that the program ends even while its output
// does not drain; the task keeps taking later signals, so a second one does
// not end the process early.
// Empty, or why the task could not be started (no thread to be had).
std::string startSignalTask(std::shared_ptr<context::Context> ctx);

}  // namespace tarnel::sys
