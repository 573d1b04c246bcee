#pragma once
// The monitor's screens as text: the framework draws what View returns,
// after every message. Pure functions of the record; the only reading from
// outside it is the monotonic clock, for the uptime and rate.

#include <string>

#include "monitor/model.hpp"

namespace tarnel::screens {

// "starting..." until the terminal's size is known, then the help screen
// or the main screen.
std::string View(const monitor::model& m);

// The key reference. Nothing is fitted to the terminal's height: the
// framework shows the last rows of a text that is too tall.
std::string viewHelp(const monitor::model& m);

}  // namespace tarnel::screens
