#pragma once
// The interactive start: the monitor on the terminal's alternate screen.

#include <string>

#include "feed/channels.hpp"

namespace tarnel::app {

// Runs the monitor until it quits, then ends the process with status 0. A
// run that fails or is interrupted writes the fatal line once the terminal
// has been given back and ends the process with status 1.
[[noreturn]] void runInteractive(std::string url, feed::ChannelSet channels);

}  // namespace tarnel::app
