#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lib/text/bytes_present.hpp"
#include "lib/text/cpu.hpp"

namespace tarnel::text {
namespace {

// Every length across the sixteen-byte steps and their tails, each needle
// alone at every place, and random texts with some of them; the bytes read
// past the text are full of needles, which must not count. Each form the
// machine can run gives what a plain search gives.
template <char... Needles>
void expectBytesPresentFindsEachNeedle() {
    constexpr char needles[] = {Needles...};
    auto naive = [&](std::string_view s) {
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < sizeof needles; ++i)
            if (s.find(needles[i]) != std::string_view::npos) found |= 1u << i;
        return found;
    };
    std::vector<std::string> texts;
    for (std::size_t n = 0; n <= 40; ++n) {
        texts.push_back(std::string(n, 'a'));
        for (std::size_t at = 0; at < n; ++at) {
            for (const char c : needles) {
                std::string s(n, '\x80');
                s[at] = c;
                texts.push_back(s);
            }
        }
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 70, ' ');
        for (char& c : s) c = rng() % 40 == 0 ? needles[rng() % sizeof needles] : static_cast<char>(rng() % 256);
        texts.push_back(s);
    }
    for (const std::string& s : texts) {
        const std::string padded = s + std::string(16, needles[0]) + std::string(needles, sizeof needles);
        const std::string_view text = std::string_view(padded).substr(0, s.size());
        const std::uint32_t want = naive(s);
        ASSERT_EQ((bytesPresentReadingPast<Needles...>(text)), want) << s;
        ASSERT_EQ((bytesPresentPortable<Needles...>(text)), want) << s;
#if defined(__SSE2__)
        ASSERT_EQ((bytesPresentSse2<Needles...>(text)), want) << s;
#endif
#if defined(TARNEL_BYTES_PRESENT_SSSE3)
        // Asked of the processor itself: the run with the portable kernels
        // forced tests this form too.
        if (__builtin_cpu_supports("ssse3")) {
            ASSERT_EQ((bytesPresentSsse3<Needles...>(text)), want) << s;
        }
#endif
    }
}

TEST(BytesPresent, FindsEachNeedleAnywhereInTextsOfEveryLength) {
    expectBytesPresentFindsEachNeedle<':', '/', '{', 'M', '\x7f'>();
    // Needles that share their high halves or their low halves.
    expectBytesPresentFindsEachNeedle<'M', ':', '/', '{', '.', ' ', '-', '='>();
    expectBytesPresentFindsEachNeedle<'\x81', '\xff', '\x11', '\x01'>();
}

}  // namespace
}  // namespace tarnel::text
