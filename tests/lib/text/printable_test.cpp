#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kernel_inputs.hpp"
#include "lib/text/printable.hpp"

namespace tarnel::text {
namespace {

using testing::Exact;

// The edges of the range, and a byte of each kind between them.
const std::string edges = {'\x00', '\x1f', '\x20', '\x41', '\x7e', '\x7f', '\x80', '\xa0', '\xff'};

TEST(Printable, BothFormsAgreeWithByteByByte) {
    for (const std::string& s : testing::kernelInputs(edges)) {
        const Exact text(s);
        std::size_t prefix = 0;
        while (prefix < s.size() && isPrintableAscii(static_cast<unsigned char>(s[prefix]))) ++prefix;
        ASSERT_EQ(allPrintableAsciiFast(text.view()), prefix == s.size()) << s;
        ASSERT_EQ(allPrintableAsciiPortable(text.view()), prefix == s.size()) << s;
        ASSERT_EQ(allPrintableAscii(text.view()), prefix == s.size()) << s;
        ASSERT_EQ(printablePrefixFast(text.view()), prefix) << s;
        ASSERT_EQ(printablePrefixPortable(text.view()), prefix) << s;
        ASSERT_EQ(printablePrefix(text.view()), prefix) << s;
        for (std::size_t at = 0; at + 8 <= s.size(); at += 5) {
            std::uint64_t want = 0;
            for (std::size_t i = 0; i < 8; ++i)
                if (isPrintableAscii(static_cast<unsigned char>(s[at + i]))) want |= std::uint64_t{1} << i;
            ASSERT_EQ(printableMask8(text.begin() + at), want) << s << " " << at;
        }
    }
}

TEST(Printable, MasksAgreeWithByteByByte) {
    // Every byte value in every lane, then random blocks weighted towards
    // the edges of the range (0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF).
    std::vector<std::string> blocks;
    for (int b = 0; b < 256; ++b) {
        for (int lane = 0; lane < 64; lane += 7) {
            std::string block(64, 'a');
            block[static_cast<std::size_t>(lane)] = static_cast<char>(b);
            blocks.push_back(block);
        }
    }
    std::mt19937 rng(20261215);
    for (int i = 0; i < 2000; ++i) {
        std::string block(64, ' ');
        for (char& c : block) c = static_cast<char>(rng() % 2 ? edges[rng() % edges.size()] : rng());
        blocks.push_back(block);
    }
    for (const std::string& s : blocks) {
        const Exact block(s);
        std::uint64_t want = 0;
        for (std::size_t i = 0; i < 64; ++i)
            if (isPrintableAscii(static_cast<unsigned char>(s[i]))) want |= std::uint64_t{1} << i;
        ASSERT_EQ(printableMask64(block.begin()), want);
        ASSERT_EQ(printableMask64Fast(block.begin()), want);
        ASSERT_EQ(printableMask64Portable(block.begin()), want);
    }
}

TEST(Printable, AllPrintableAsciiLooksAtEveryByteOfEveryLength) {
    // Lengths across the eight-byte steps, the overlapping last step and the
    // two halves of a short text, with one byte of each edge value at every
    // place; the bytes around the text are never printable, and must not be
    // read as part of it.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string buffer(n + 16, '\x01');
        const std::string_view text(buffer.data() + 8, n);
        std::fill(buffer.begin() + 8, buffer.begin() + 8 + static_cast<std::ptrdiff_t>(n), 'a');
        EXPECT_TRUE(allPrintableAscii(text)) << n;
        EXPECT_TRUE(allPrintableAsciiFast(text)) << n;
        EXPECT_EQ(printablePrefixFast(text), n) << n;
        for (std::size_t at = 0; at < n; ++at) {
            for (const char edge : edges) {
                const auto e = static_cast<unsigned char>(edge);
                buffer[8 + at] = edge;
                EXPECT_EQ(allPrintableAscii(text), isPrintableAscii(e)) << n << " " << at << " " << int{e};
                EXPECT_EQ(allPrintableAsciiFast(text), isPrintableAscii(e)) << n << " " << at << " " << int{e};
                EXPECT_EQ(printablePrefixFast(text), isPrintableAscii(e) ? n : at) << n << " " << at << " " << int{e};
            }
            buffer[8 + at] = 'a';
        }
    }
}

}  // namespace
}  // namespace tarnel::text
