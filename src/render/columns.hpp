#pragma once
// Feed text appended to a body being built, scrubbed and padded on the way.

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::render {

// Appends feed text scrubbed of controls and padded on the right to `width`
// code points: the same text as padRight(sanitize(feedText), width), without
// the copies when the text is clean, as it nearly always is.
inline void appendColumn(std::string& out, std::string_view feedText, std::size_t width) {
    if (text::isClean(feedText)) {
        text::appendPadRight(out, feedText, width);
    } else {
        text::appendPadRight(out, text::sanitize(feedText), width);
    }
}

}  // namespace tarnel::render
