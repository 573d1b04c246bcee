#include "screens/detail.hpp"

#include <algorithm>

#include "lib/text/controls.hpp"
#include "lib/tui/fit.hpp"
#include "render/styles.hpp"
#include "screens/columns.hpp"
#include "screens/pane_text.hpp"

namespace tarnel::screens {

namespace {

// The pane keeps at least this many rows of the terminal for the screen's own
// lines; what is left is shared half and half with the selection window.
constexpr std::int64_t paneReserve = 10;

constexpr std::string_view marker = "▶ ";
constexpr std::string_view unmarked = "  ";
constexpr std::string_view paneIndent = "    ";

// detailIdx is not kept in range by the keys: after the list shrank it may
// point past the end, and "G" on an empty list leaves -1. Drawn, it is the
// nearest entry; the record keeps its value.
std::size_t selection(const monitor::model& m, const monitor::Visible& visible) {
    const auto n = static_cast<std::int64_t>(visible.size());
    return static_cast<std::size_t>(std::max<std::int64_t>(std::min(m.detailIdx, n - 1), 0));
}

// `text` then `line`, together cut where their visible text reaches the
// width (as in the list window); `row` is room to join them in. Of the line
// only what fits the width by itself is joined: behind the text it can only
// take more columns, not fewer.
void appendCut(std::string& out, std::string_view text, std::string_view line, int width, std::string& row) {
    row.assign(text);
    row.append(line.substr(0, tui::cutAtColumns(line, width)));
    out.append(std::string_view(row).substr(0, tui::cutAtColumns(row, width)));
}

}  // namespace

Pane openPane(const monitor::model& m, const monitor::Visible& visible) {
    if (!m.showDetail || visible.empty()) return {};
    Pane pane;
    pane.selection = selection(m, visible);
    pane.text = &paneText(visible[pane.selection].raw, m.width);
    const auto lines = static_cast<std::int64_t>(pane.text->lineCount());
    // Truncating toward zero; on a terminal under ten rows this goes below 0,
    // and the list still keeps its one row.
    pane.budget = std::min((m.height - paneReserve) / 2, lines + 1);
    return pane;
}

void appendDetail(std::string& out, const monitor::model& m, const monitor::Visible& visible, const Pane& pane,
                  std::int64_t rows, std::string_view separator, style::Profile profile) {
    const auto n = static_cast<std::int64_t>(visible.size());
    const auto sel = static_cast<std::int64_t>(pane.selection);
    const int width = rowColumns(m.width);

    // The selection stands on the last row once it is far enough from the
    // oldest entry; offset plays no part here.
    const std::int64_t start = std::max<std::int64_t>(sel - rows + 1, 0);
    const std::int64_t end = std::min(n, start + rows);
    std::string row;
    for (std::int64_t k = start; k < end; ++k) {
        appendCut(out, k == sel ? marker : unmarked, visible[static_cast<std::size_t>(k)].line, width, row);
        out += '\n';
    }
    out.append(static_cast<std::size_t>(rows - (end - start)), '\n');
    out += separator;
    if (!pane.text) return;

    const PaneText& text = *pane.text;
    const auto lines = static_cast<std::int64_t>(text.lineCount());
    const std::int64_t shown = std::max<std::int64_t>(pane.budget - 1, 1);
    // detailScroll has no upper bound in the record: past the end, the last
    // page is drawn, and the record keeps its value.
    const std::int64_t scroll = std::max<std::int64_t>(std::min(m.detailScroll, lines - shown), 0);
    const std::int64_t last = std::min(lines, scroll + shown);

    if (scroll > 0) {
        render::dimStyle.renderTo(out, "    ▲ scroll up", profile);
        out += '\n';
    }
    // A payload that is not JSON is shown as it came, and JSON strings may
    // hold DEL or C1 characters as they are: scrubbed like every other feed
    // text on screen (only the shown lines, so the cost stays per frame).
    std::string scrubbed;
    for (std::int64_t i = scroll; i < last; ++i) {
        out += paneIndent;
        scrubbed.clear();
        text::appendSanitized(scrubbed, text.line(static_cast<std::size_t>(i)));
        render::dimStyle.renderTo(out, scrubbed, profile);
        out += '\n';
    }
    if (last < lines) {
        std::string more = "    ▼ ";
        appendDecimal(more, lines - last);
        more += " more lines";
        render::dimStyle.renderTo(out, more, profile);
        out += '\n';
    }
}

}  // namespace tarnel::screens
