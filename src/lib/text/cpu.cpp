#include "lib/text/cpu.hpp"

#include <cstdlib>
#include <string_view>

namespace tarnel::text::detail {

namespace {

Kernels settle() {
#if defined(TARNEL_KERNEL_SWITCH)
    const char* forced = std::getenv("TARNEL_KERNELS");
    if (forced != nullptr && std::string_view(forced) == "portable") return {true, false, false};
#endif
#if defined(TARNEL_CPU_DISPATCH)
    // This runs as a static initialiser, which may come before the one that
    // asks the processor for the features.
    __builtin_cpu_init();
    return {false, __builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0};
#else
    return {false, false, false};
#endif
}

}  // namespace

extern const Kernels kernels = settle();

}  // namespace tarnel::text::detail
