#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/text/ascii.hpp"
#include "kernel_inputs.hpp"

namespace tarnel::text {
namespace {

using testing::Exact;

// The letters' neighbours, ESC, a backslash, the bytes either side of 0x80,
// and ordinary lower-case text around them.
const std::string awkward = {'@', 'A', 'Z', '[', '`', 'a', 'z', '{', '\x1b', '\\',
                             '\x00', '\x7f', '\x80', '\xc3', '\xff'};

TEST(Ascii, BothFormsAgreeWithByteByByte) {
    for (const std::string& s : testing::kernelInputs(awkward)) {
        const Exact text(s);
        std::size_t ascii = 0;
        while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
        ASSERT_EQ(asciiPrefixFast(text.view()), ascii) << s;
        ASSERT_EQ(asciiPrefixPortable(text.view()), ascii) << s;
        ASSERT_EQ(asciiPrefix(text.view()), ascii) << s;

        const std::size_t noBackslash = std::min(ascii, s.find('\\'));
        ASSERT_EQ(asciiPrefixWithoutFast(text.view(), '\\'), noBackslash) << s;
        ASSERT_EQ(asciiPrefixWithoutPortable(text.view(), '\\'), noBackslash) << s;
        ASSERT_EQ(asciiPrefixWithout(text.view(), '\\'), noBackslash) << s;

        for (const bool stopAtEscape : {false, true}) {
            const std::size_t run = stopAtEscape ? std::min(ascii, s.find('\x1b')) : ascii;
            std::string want = s.substr(0, run);
            for (char& c : want) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
            std::string fast(s.size(), '#'), portable(s.size(), '#');
            ASSERT_EQ(lowerAsciiRunFast(text.view(), fast.data(), stopAtEscape), run) << s;
            ASSERT_EQ(lowerAsciiRunPortable(text.view(), portable.data(), stopAtEscape), run) << s;
            ASSERT_EQ(fast.substr(0, run), want) << s;
            ASSERT_EQ(portable.substr(0, run), want) << s;
        }
    }
}

TEST(Ascii, LowerAsciiLowersOnlyTheLetters) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(lowerAscii(c), b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c) << b;
    }
}

}  // namespace
}  // namespace tarnel::text
