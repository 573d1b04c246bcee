#include "lib/ws/quote.hpp"

#include <gtest/gtest.h>

namespace tarnel::ws {
namespace {

TEST(Quote, EscapesWhatCannotBeShownAsIs) {
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"permessage-deflate", R"("permessage-deflate")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
        {"caf\xC3\xA9 \xE2\x86\x92", "\"caf\xC3\xA9 \xE2\x86\x92\""},  // printable UTF-8 stays
        {"\xC2\x85", R"("\u0085")"},                                    // a C1 control
        {"\xFF\xC3", R"("\xff\xc3")"},                                  // not UTF-8
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"},                          // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::quote(c.in), c.out);
    }
}

}  // namespace
}  // namespace tarnel::ws
