#include <gtest/gtest.h>

#include <string>

#include "kernel_inputs.hpp"
#include "lib/text/cpu.hpp"
#include "lib/text/plain_run.hpp"

namespace tarnel::text {
namespace {

using testing::Exact;

// The bytes that end a run and their neighbours, with plain text around
// them; the texts go past the sixteen-byte steps into the AVX2 ones.
const std::string awkward = {'"', '\\', '\x1f', ' ', '!', '#', '[', ']', '~', '\x7f', '\x80', '\xff', '\x00', '\t'};

TEST(PlainRun, BothFormsAgreeWithByteByByte) {
    for (const std::string& s : testing::kernelInputs(awkward, 'a', 100)) {
        const Exact text(s);
        std::size_t plain = 0;
        while (plain < s.size() && isPlainByte(static_cast<unsigned char>(s[plain]))) ++plain;
        ASSERT_EQ(skipPlainRunFast(text.begin(), text.end()) - text.begin(), static_cast<std::ptrdiff_t>(plain)) << s;
        ASSERT_EQ(skipPlainRunPortable(text.begin(), text.end()) - text.begin(), static_cast<std::ptrdiff_t>(plain))
            << s;
        ASSERT_EQ(skipPlainRun(text.begin(), text.end()) - text.begin(), static_cast<std::ptrdiff_t>(plain)) << s;
#if defined(TARNEL_PLAIN_RUN_AVX2)
        // The AVX2 steps alone, where the processor has them: they stop at
        // the first byte that is not plain, or leave the last 31 or fewer.
        if (__builtin_cpu_supports("avx2")) {
            const std::ptrdiff_t stop = skipPlainRunAvx2(text.begin(), text.end()) - text.begin();
            const auto plainAt = static_cast<std::ptrdiff_t>(plain);
            ASSERT_TRUE(stop == plainAt || (stop < plainAt && text.end() - (text.begin() + stop) < 32)) << s;
        }
#endif
    }
}

}  // namespace
}  // namespace tarnel::text
