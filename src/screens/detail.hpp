#pragma once
// The detail section: while the pane is open it stands in the list
// window's place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"
#include "monitor/model.hpp"

namespace tarnel::screens {

class PaneText;

// The detail pane of one screen, made once and drawn from.
struct Pane {
    // The rows the pane takes from the list window: none while it is closed
    // or has nothing to show, else its lines and one more, but no more than
    // half of what the screen's own lines leave.
    std::int64_t budget = 0;
    std::size_t selection = 0;       // detailIdx, clamped into the visible list
    const PaneText* text = nullptr;  // the selected payload's; none when closed or empty
};
Pane openPane(const monitor::model& m, const monitor::Visible& visible);
// What stands in the list window's place while the pane is open: `rows` lines
// of the window over the visible list that ends at the selected entry
// (marked), the separator, then the selected payload's text from the
// scrolled-to line, with an arrow line above when it is scrolled and below
// when more follows.
void appendDetail(std::string& out, const monitor::model& m, const monitor::Visible& visible, const Pane& pane,
                  std::int64_t rows, std::string_view separator, style::Profile profile);

}  // namespace tarnel::screens
