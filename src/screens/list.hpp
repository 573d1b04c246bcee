#pragma once
// The list window over the visible list.

#include <cstdint>
#include <string>

#include "monitor/model.hpp"

namespace tarnel::screens {

// The list window's height: what the screen's fixed lines and the pane
// leave, at least 1.
std::int64_t listRows(std::int64_t height, std::int64_t budget);
// `rows` lines: the window over the visible list that ends `offset` entries
// before its newest, each line cut where its visible text reaches `width`
// display columns (tui::cutAtColumns), filled up with empty lines.
void appendListWindow(std::string& out, const monitor::Visible& visible, std::int64_t rows, std::int64_t offset,
                      std::int64_t width);

}  // namespace tarnel::screens
