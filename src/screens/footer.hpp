#pragma once
// The footer: the monitor's switches, and the error while there is one.

#include <cstddef>
#include <string>

#include "lib/style/style.hpp"
#include "monitor/model.hpp"

namespace tarnel::screens {

// The last line: no line break after it.
void appendFooter(std::string& out, const monitor::model& m, std::size_t visibleCount, style::Profile profile);

}  // namespace tarnel::screens
