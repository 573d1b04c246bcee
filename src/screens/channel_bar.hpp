#pragma once
// The bar of channel counters and the key hint under it.

#include <string>

#include "lib/style/style.hpp"
#include "monitor/model.hpp"

namespace tarnel::screens {

void appendChannelBar(std::string& out, const monitor::model& m, style::Profile profile);
void appendKeyHint(std::string& out, style::Profile profile);

}  // namespace tarnel::screens
