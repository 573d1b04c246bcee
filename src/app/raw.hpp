#pragma once
// Raw mode: one connection, one plain line per event on standard output.

#include <string_view>

#include "feed/channels.hpp"

namespace tarnel::app {

// Streams until the feed ends, a signal arrives or standard output goes away;
// returns the exit status (0). A connection that cannot be opened ends the
// process with the fatal line instead.
int runRaw(std::string_view url, const feed::ChannelSet& channels);

}  // namespace tarnel::app
