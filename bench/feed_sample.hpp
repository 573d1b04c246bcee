#pragma once
// A realistic feed for benchmarks: the simulated network's events of all
// five channels, heartbeats included.

#include <cstddef>
#include <string>
#include <vector>

namespace tarnel::bench {

// `count` envelopes (JSON text), the same every time.
std::vector<std::string> sampleEvents(std::size_t count);

}  // namespace tarnel::bench
