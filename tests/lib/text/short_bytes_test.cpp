#include <gtest/gtest.h>

#include <string>

#include "lib/text/short_bytes.hpp"

namespace tarnel::text {
namespace {

TEST(CopyShort, CopiesExactlyTheBytesAskedForAtEveryLength) {
    // The bytes around the source and the target are guards: none may be
    // read into the copy or written.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string from(n + 32, '<');
        for (std::size_t i = 0; i < n; ++i) from[16 + i] = static_cast<char>('a' + i % 26);
        const std::string want = std::string(16, '#') + from.substr(16, n) + std::string(16, '#');
        std::string to(n + 32, '#');
        copyShort(to.data() + 16, from.data() + 16, n);
        EXPECT_EQ(to, want) << n;
        std::string fast(n + 32, '#'), portable(n + 32, '#');
        copyShortFast(fast.data() + 16, from.data() + 16, n);
        copyShortPortable(portable.data() + 16, from.data() + 16, n);
        EXPECT_EQ(fast, want) << n;
        EXPECT_EQ(portable, want) << n;
    }
    copyShort(nullptr, nullptr, 0);
    copyShortFast(nullptr, nullptr, 0);
}

TEST(SameBytes, BothFormsTellEveryDifferenceAtEveryLength) {
    // Texts of every length across the two overlapping loads, the same and
    // with one byte changed at every place; the bytes after each text differ
    // and must not count.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a(n, 'k'), b(n, 'k');
        for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<char>('a' + i % 26);
        a += "after";
        b += "other";
        const std::string_view x(a.data(), n), y(b.data(), n);
        EXPECT_TRUE(sameBytes(x, y)) << n;
        EXPECT_TRUE(sameBytesFast(x, y)) << n;
        EXPECT_TRUE(sameBytesPortable(x, y)) << n;
        EXPECT_FALSE(sameBytesFast(x, std::string_view(b.data(), n + 1))) << n;
        EXPECT_FALSE(sameBytesPortable(x, std::string_view(b.data(), n + 1))) << n;
        for (std::size_t at = 0; at < n; ++at) {
            b[at] ^= 0x20;
            EXPECT_FALSE(sameBytes(x, y)) << n << " " << at;
            EXPECT_FALSE(sameBytesFast(x, y)) << n << " " << at;
            EXPECT_FALSE(sameBytesPortable(x, y)) << n << " " << at;
            b[at] ^= 0x20;
        }
    }
}

}  // namespace
}  // namespace tarnel::text
