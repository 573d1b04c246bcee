#pragma once
// The status line: the connection, its uptime, the events, their rate and
// the latest block height.

#include <chrono>
#include <cstdint>
#include <string>

#include "lib/style/style.hpp"
#include "monitor/model.hpp"

namespace tarnel::screens {

// Whole seconds since the connection came up: "59s", "1m0s", "26h3m9s".
std::string formatUptime(std::chrono::steady_clock::duration elapsed);
// Envelopes a second over the connection's age, fraction included: "12.5/s".
std::string formatRate(std::int64_t total, std::chrono::steady_clock::duration elapsed);

void appendStatusLine(std::string& out, const monitor::model& m, std::chrono::steady_clock::time_point now,
                      style::Profile profile);

}  // namespace tarnel::screens
