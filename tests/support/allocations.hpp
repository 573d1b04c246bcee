#pragma once
// Counts calls of the global operator new made by this test program, so a test
// can show that a path allocates nothing.

#include <cstddef>

namespace tarnel::testing {

std::size_t allocationCount();

}  // namespace tarnel::testing
