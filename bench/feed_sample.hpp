#pragma once
// A realistic feed for benchmarks: events of all five channels in the mix
// and shapes the live feed sends, heartbeats included.

#include <cstddef>
#include <string>
#include <vector>

namespace tarnel::bench {

// `count` envelopes (JSON text), deterministic for a given count.
std::vector<std::string> sampleEvents(std::size_t count);

}  // namespace tarnel::bench
