#pragma once
// Counts calls of the global operator new made by this test program, so a test
// can show that a path allocates nothing, and the bytes they hold, so that it
// can show a bound on what a structure keeps.

#include <cstddef>

namespace tarnel::testing {

std::size_t allocationCount();
// The bytes of every block operator new handed out and operator delete has
// not taken back yet, as the allocator sized them.
std::size_t bytesInUse();

}  // namespace tarnel::testing
