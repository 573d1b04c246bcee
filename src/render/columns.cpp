/*
 * Holds the out-of-line column writers: the scrubbing path for text that is not all printable
 * ASCII, and the amount column, padded on the stack before it is appended.
 */
#include "render/columns.hpp"

namespace tarnel::render {

void appendOtherColumn(std::string& out, std::string_view feedText, std::size_t width) {
    const std::size_t start = out.size();
    text::appendSanitized(out, feedText);
    padFrom(out, start, width);
}

void appendAmountColumn(std::string& out, std::string_view amount, std::size_t width) {
    char room[64];
    std::memset(room, ' ', sizeof room);  // the padding, laid down first
    if (const std::size_t n = shortAmountTo(room, sizeof room, amount);
        n > 0 && width <= sizeof room && text::allPrintableAscii(std::string_view(room, n))) [[likely]] {
        out.append(room, n < width ? width : n);
        return;
    }
    const std::size_t start = out.size();
    shortAmount(out, amount);
    scrubAndPadFrom(out, start, width);
}

}  // namespace tarnel::render
