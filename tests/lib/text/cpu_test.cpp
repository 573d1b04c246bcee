#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "lib/text/cpu.hpp"

namespace tarnel::text {
namespace {

// The run with TARNEL_KERNELS=portable tests the portable twins only if the
// build reads the switch and the switch took: a build that ignored it would
// pass the same tests on the fast kernels, and say nothing.
TEST(Kernels, TheEnvironmentForcesThePortableTwins) {
    const char* forced = std::getenv("TARNEL_KERNELS");
    const bool asked = forced != nullptr && std::string_view(forced) == "portable";
#if defined(TARNEL_KERNEL_SWITCH)
    EXPECT_EQ(portableKernels(), asked);
#else
    EXPECT_FALSE(asked) << "TARNEL_KERNELS=portable, but this build reads no switch (TARNEL_KERNEL_SWITCH)";
    EXPECT_FALSE(portableKernels());
#endif
#if defined(TARNEL_CPU_DISPATCH)
    if (portableKernels()) {
        EXPECT_FALSE(haveSsse3());
        EXPECT_FALSE(haveAvx2());
    } else {
        EXPECT_EQ(haveSsse3(), __builtin_cpu_supports("ssse3") != 0);
        EXPECT_EQ(haveAvx2(), __builtin_cpu_supports("avx2") != 0);
    }
#endif
}

}  // namespace
}  // namespace tarnel::text
