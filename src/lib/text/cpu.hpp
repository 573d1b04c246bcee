#pragma once
// Which byte kernels run: the fast ones (SSE2 and eight-byte word steps
// always; SSSE3 and AVX2 steps where the processor has them, asked once
// before main), or every kernel's portable twin (a plain loop a byte at a
// time), so that the fallback is tested on every machine and not only on
// one that lacks an instruction set. Every kernel asks here, and nowhere
// else:
//
//   if (text::portableKernels()) return stepPortable(...);
//   #if defined(TARNEL_CPU_DISPATCH)
//   if (text::haveAvx2()) return stepAvx2(...);
//   #endif
//
// A build with TARNEL_KERNEL_SWITCH (the tests' build: Debug, unless told
// otherwise) reads TARNEL_KERNELS from the environment at start, and
// TARNEL_KERNELS=portable forces the portable twins. Each kernel then tests
// a flag on every call, a few instructions a line that a release build does
// not pay: there the fast kernels are all there is.
//
// A kernel that runs before the flags are set (from another file's static
// initialiser) sees them all false: the SSE2 and word steps, which every
// x86-64 has and which give the same answers.

namespace tarnel::text {

namespace detail {
struct Kernels {
    bool portable;
    bool ssse3;
    bool avx2;
};
extern const Kernels kernels;
}  // namespace detail

#if defined(TARNEL_KERNEL_SWITCH)
inline bool portableKernels() { return detail::kernels.portable; }
#else
constexpr bool portableKernels() { return false; }
#endif

}  // namespace tarnel::text

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The compiler can aim one function at an instruction set the build does not
// assume, to be called only where the processor has it.
#define TARNEL_CPU_DISPATCH 1

namespace tarnel::text {

// False with the portable kernels forced.
inline bool haveSsse3() { return detail::kernels.ssse3; }
inline bool haveAvx2() { return detail::kernels.avx2; }

}  // namespace tarnel::text

#endif
