#include "screens/list.hpp"

#include <algorithm>
#include <string_view>

#include "lib/tui/fit.hpp"
#include "screens/columns.hpp"

namespace tarnel::screens {

namespace {

// Banner, status line, channel bar, key hint, two separators and the
// footer take seven lines; the other six keep the terminal's last three
// rows empty and leave room for the framework.
constexpr std::int64_t fixedRows = 13;

}  // namespace

std::int64_t listRows(std::int64_t height, std::int64_t budget) {
    const std::int64_t rows = height - budget - fixedRows;
    return rows > 0 ? rows : 1;
}

void appendListWindow(std::string& out, const monitor::Visible& visible, std::int64_t rows, std::int64_t offset,
                      std::int64_t width) {
    const auto n = static_cast<std::int64_t>(visible.size());
    // Scrolled further back than the list goes: the window stays at the
    // oldest entries.
    const std::int64_t start = std::max<std::int64_t>(n - rows - offset, 0);
    const std::int64_t end = std::min(n, start + rows);
    const int columns = rowColumns(width);
    for (std::int64_t i = start; i < end; ++i) {
        // Cut where the visible text reaches the width: a line's styling
        // sequences take bytes but no columns.
        const std::string_view line = visible[static_cast<std::size_t>(i)].line;
        out.append(line.substr(0, tui::cutAtColumns(line, columns)));
        out += '\n';
    }
    out.append(static_cast<std::size_t>(rows - (end - start)), '\n');
}

}  // namespace tarnel::screens
