/*
 * Checks byteSize against a table of texts: plain decimal counts and a single K, M or G suffix
 * (lower case too, as 256m shows) are taken as powers of 1024, while signs, fractions, blanks,
 * other units, doubled suffixes and values past size_t, before or after the shift, are refused.
 */
#include "tarnel-sim/server/byte_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarnel::sim::server {
namespace {

TEST(ByteSize, ReadsBytesAndSuffixes) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::size_t bytes;
    };
    // SIZE_MAX >> 29 is about twice what still fits under G, so the last number parses but
    // shifting it left by 30 overflows.
    const Case cases[] = {
        {"plain bytes", "4096", true, 4096},
        {"zero", "0", true, 0},
        {"kibibytes", "64K", true, 64 << 10},
        {"mebibytes, lower case", "256m", true, std::size_t{256} << 20},
        {"gibibytes", "1G", true, std::size_t{1} << 30},
        {"a suffix alone", "M", false, 0},
        {"an empty text", "", false, 0},
        {"a unit we do not have", "1T", false, 0},
        {"a sign", "-1", false, 0},
        {"a plus", "+1", false, 0},
        {"a fraction", "1.5M", false, 0},
        {"blanks around", " 1M", false, 0},
        {"two suffixes", "1KK", false, 0},
        {"past a size_t", "99999999999999999999", false, 0},
        {"past a size_t once shifted", std::to_string(std::uint64_t{SIZE_MAX} >> 29) + "G", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is checked only when the parse succeeds; what byteSize leaves in it on
        // failure is not pinned down.
        std::size_t got = 12345;
        EXPECT_EQ(byteSize(c.text, got), c.ok);
        if (c.ok) {
            EXPECT_EQ(got, c.bytes);
        }
    }
}

}  // namespace
}  // namespace tarnel::sim::server
