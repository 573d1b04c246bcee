#pragma once
// Channel focus: one known channel shown alone, and the set that was in force
// before, brought back exactly when the focus ends.

#include <string_view>

#include "monitor/model.hpp"

namespace tarnel::monitor {

// The digit's channel alone: the first focus saves the whole set (names
// outside the known five too); a digit of another channel moves the focus and
// keeps what was saved; the focused channel's own digit ends the focus.
void focusChannel(model& m, std::string_view name);

// The saved set comes back as it was when focusing began.
void unfocus(model& m);

// Not focused: every known channel off when all five are on, else all five on.
// Focused: ends the focus.
void toggleAll(model& m);

}  // namespace tarnel::monitor
