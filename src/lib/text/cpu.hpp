#pragma once
// What the processor the program runs on can do, asked once. The wider
// vector steps are chosen at run time, so one build runs on any x86-64.
//
//   #if defined(TARNEL_CPU_DISPATCH)
//   if (text::haveAvx2()) return stepAvx2(...);
//   #endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TARNEL_CPU_DISPATCH 1

namespace tarnel::text {

inline bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

inline bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

}  // namespace tarnel::text

#endif
