#pragma once
// Feed text appended to a body being built, scrubbed and padded on the way.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/printable.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"

namespace tarnel::render {

// Pads what was written to `out` from `start` on with spaces to `width` code
// points; never cuts.
inline void padFrom(std::string& out, std::size_t start, std::size_t width) {
    if (const std::size_t n = text::codePoints(std::string_view(out).substr(start)); n < width)
        out.append(width - n, ' ');
}

// Scrubs what was written to `out` from `start` on of controls, then pads it
// like padFrom. Printable ASCII, the common case, is looked at once.
inline void scrubAndPadFrom(std::string& out, std::size_t start, std::size_t width) {
    if (const std::size_t n = out.size() - start; text::allPrintableAscii(std::string_view(out).substr(start))) {
        if (n < width) out.append(width - n, ' ');
        return;
    }
    text::sanitizeFrom(out, start);
    padFrom(out, start, width);
}

// appendColumn for text that is not all printable ASCII. Out of line, so
// that the code of the usual case stays small where it is inlined.
[[gnu::cold]] void appendOtherColumn(std::string& out, std::string_view feedText, std::size_t width);

// Appends feed text scrubbed of controls and padded on the right to `width`
// code points: the same text as appendPadRight(out, sanitize(feedText),
// width), with no copy on the way.
inline void appendColumn(std::string& out, std::string_view feedText, std::size_t width) {
    if (text::allPrintableAscii(feedText)) [[likely]] {
        out.append(feedText);
        if (feedText.size() < width) out.append(width - feedText.size(), ' ');
        return;
    }
    appendOtherColumn(out, feedText, width);
}

// The short form of a feed amount (shortAmount), as a column: built on
// the stack and, printable ASCII as amounts are, padded there and appended
// at once; otherwise built in place, then scrubbed and padded.
void appendAmountColumn(std::string& out, std::string_view amount, std::size_t width);

// The same inside a style, for one line of the program's own.
inline void appendColumn(std::string& out, const style::Style& style, std::string_view feedText, std::size_t width,
                         style::Profile profile) {
    style.open(out, profile);
    appendColumn(out, feedText, width);
    style.close(out, profile);
}

// Feed text scrubbed of controls, inside a style.
inline void appendSanitized(std::string& out, const style::Style& style, std::string_view feedText,
                            style::Profile profile) {
    style.open(out, profile);
    text::appendSanitized(out, feedText);
    style.close(out, profile);
}

}  // namespace tarnel::render
