// The step over long plain runs for processors with AVX2, chosen at run
// time: this function alone is built for them.

#include "lib/text/plain_run.hpp"

#if defined(TARNEL_PLAIN_RUN_AVX2)
#include <immintrin.h>

namespace tarnel::text {

__attribute__((target("avx2"))) const char* skipPlainRunAvx2(const char* p, const char* end) {
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'), space = _mm256_set1_epi8(' '),
                  del = _mm256_set1_epi8(0x7F);
    while (end - p >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // Signed: a byte of 0x80 or above is below the space as well.
        const __m256i odd =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, backslash)),
                            _mm256_or_si256(_mm256_cmpgt_epi8(space, v), _mm256_cmpeq_epi8(v, del)));
        if (const auto stops = static_cast<unsigned>(_mm256_movemask_epi8(odd)); stops != 0)
            return p + std::countr_zero(stops);
        p += 32;
    }
    return p;
}

}  // namespace tarnel::text
#endif
