#pragma once
// The pieces the main screen and the help screen are built from. Each
// appends to the one buffer a screen is built in; every styled piece is
// rendered by itself, so it carries its own opening and closing sequences
// and the gaps between pieces stay outside every style.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"
#include "monitor/model.hpp"

namespace tarnel::screens {

inline constexpr style::Style bannerStyle = style::Style().foreground("110");
inline constexpr style::Style numberStyle = style::Style().foreground("252");

// Backslashes and the backtick are part of the drawing.
inline constexpr std::array<std::string_view, 4> bannerRows = {
    R"( _____  _    ___  _  _ ___ _)",
    R"(|_   _|/_\  | _ \| \| __| |)",
    R"(  | | / _ \ |   /| .` | _|| |__)",
    R"(  |_|/_/ \_\|_|_\|_|\_|___|____|)",
};

// Four rows, each indented by two blanks.
void appendBanner(std::string& out, style::Profile profile);

// width times "─" in the dim style, and a line break: one separator line.
std::string separatorLine(std::int64_t width, style::Profile profile);

void appendDecimal(std::string& out, std::int64_t n);

// The record's width as the columns a row is cut at.
inline int rowColumns(std::int64_t width) {
    return static_cast<int>(std::clamp<std::int64_t>(width, 0, std::numeric_limits<int>::max()));
}

// Whole seconds since the connection came up: "59s", "1m0s", "26h3m9s".
std::string formatUptime(std::chrono::steady_clock::duration elapsed);
// Envelopes a second over the connection's age, fraction included: "12.5/s".
std::string formatRate(std::int64_t total, std::chrono::steady_clock::duration elapsed);

void appendStatusLine(std::string& out, const monitor::model& m, std::chrono::steady_clock::time_point now,
                      style::Profile profile);
void appendChannelBar(std::string& out, const monitor::model& m, style::Profile profile);
void appendKeyHint(std::string& out, style::Profile profile);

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
// The list window's height: what the screen's fixed lines and the pane
// leave, at least 1.
std::int64_t listRows(std::int64_t height, std::int64_t budget);
// `rows` lines: the window over the visible list that ends `offset` entries
// before its newest, each line cut where its visible text reaches `width`
// display columns (tui::cutAtColumns), filled up with empty lines.
void appendListWindow(std::string& out, const monitor::Visible& visible, std::int64_t rows, std::int64_t offset,
                      std::int64_t width);

// The last line: no line break after it.
void appendFooter(std::string& out, const monitor::model& m, std::size_t visibleCount, style::Profile profile);

}  // namespace tarnel::screens
