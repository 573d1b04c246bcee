#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lib/text/digits.hpp"

namespace tarnel::text {
namespace {

std::uint64_t word(const std::string& eight) {
    std::uint64_t w;
    std::memcpy(&w, eight.data(), 8);
    return w;
}

TEST(EightDigits, BothFormsReadTheSameNumberOrRefuseTheSameBytes) {
    // Each place holding each byte value in turn: only '0' to '9' may pass,
    // and the bytes just outside them ('/' and ':', and those that differ
    // from a digit only in the high half) are what a careless test lets in.
    for (int at = 0; at < 8; ++at) {
        for (int b = 0; b < 256; ++b) {
            std::string s = "12345678";
            s[at] = static_cast<char>(b);
            const std::uint64_t w = word(s);
            const auto p = eightDigitsPortable(w);
            EXPECT_EQ(eightDigitsWord(w), p) << at << " " << b;
            EXPECT_EQ(p.has_value(), b >= '0' && b <= '9') << at << " " << b;
        }
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string s(8, '0');
        for (char& c : s) c = static_cast<char>(rng() % 3 == 0 ? rng() : '0' + rng() % 10);
        EXPECT_EQ(eightDigitsWord(word(s)), eightDigitsPortable(word(s))) << s;
        EXPECT_EQ(eightDigits(word(s)), eightDigitsPortable(word(s))) << s;
    }
    EXPECT_EQ(eightDigits(word("00000000")), 0u);
    EXPECT_EQ(eightDigits(word("99999999")), 99999999u);
    EXPECT_EQ(eightDigits(word("01234567")), 1234567u);
}

}  // namespace
}  // namespace tarnel::text
