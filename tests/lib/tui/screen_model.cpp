/*
 * Emulates a terminal screen for tests. write splits incoming bytes into CSI sequences, carriage
 * returns, line feeds and UTF-8 characters, and hands them to csi, lineFeed and print, which edit
 * a grid of cells under a cursor. Anything it cannot place is appended to faults instead of
 * stopping, so a test can inspect every problem afterwards. The cursor, the pending-wrap flag, the
 * scroll region and the pending joiner cell are state shared by csi, print, lineFeed and
 * moveLines, and each of them keeps that state consistent when rows move. The alternate screen
 * saves the whole grid and cursor and restores them on leaving.
 */
#include "lib/tui/screen_model.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>

#include "lib/text/utf8.hpp"

namespace tarnel::tui::testing {

namespace {

// Formats a byte for fault messages as 0x and two lowercase hex digits, e.g. 27 gives "0x1b";
// eight bytes hold the four characters and the terminator.
std::string hex(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", b);
    return buf;
}

// Accumulates decimal digits, e.g. "12" gives 1*10+2 = 12; an empty string yields fallback, which
// is how an omitted CSI parameter takes its default.
int number(std::string_view s, int fallback) {
    if (s.empty()) return fallback;
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

// The scroll region starts as the whole screen, rows 0 to height-1, and every cell starts as the
// default blank.
ScreenModel::ScreenModel(int width, int height)
    : width_(width), height_(height), grid_(height, std::vector<Cell>(width)), bottom_(height - 1) {}

void ScreenModel::fault(std::string what) { faults_.push_back(std::move(what)); }

void ScreenModel::resize(int width, int height) {
    // Existing rows are cut or padded to the new width first, then rows are added or dropped at
    // the bottom; 80x24 to 60x20 loses the right 20 columns and the bottom 4 rows.
    for (auto& r : grid_) r.resize(width);
    grid_.resize(height, std::vector<Cell>(width));
    width_ = width;
    height_ = height;
    // The cursor is clamped into the new grid, and a pending wrap and a pending joiner both refer
    // to old positions, so both are dropped.
    row_ = std::min(row_, height - 1);
    col_ = std::min(col_, width - 1);
    pendingWrap_ = false;
    joinRow_ = -1;
    // xterm forgets the scroll region when the window changes size.
    top_ = 0;
    bottom_ = height - 1;
}

void ScreenModel::write(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == 0x1B) {
            // A lone ESC, or ESC followed by anything but '[', is reported and only that byte is
            // skipped, so what follows is read as text.
            if (i + 1 >= s.size() || s[i + 1] != '[') {
                fault("ESC not followed by [ at byte " + std::to_string(i));
                ++i;
                continue;
            }
            std::size_t j = i + 2;
            while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x30 && static_cast<unsigned char>(s[j]) <= 0x3F)
                ++j;
            // Running out before a final byte abandons the rest of this write; the partial
            // sequence is not kept for the next write.
            if (j >= s.size()) {
                fault("the write ends inside a sequence");
                return;
            }
            // For "\x1b[3;20r", params is "3;20" and final is 'r'.
            csi(s.substr(i + 2, j - i - 2), s[j]);
            i = j + 1;
            continue;
        }
        // Carriage return also cancels a pending wrap, so text after it overwrites the start of
        // the row instead of wrapping to the next one.
        if (b == '\r') {
            col_ = 0;
            pendingWrap_ = false;
            ++i;
            continue;
        }
        if (b == '\n') {
            lineFeed();
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            fault("control byte " + hex(b) + " reached the terminal");
            ++i;
            continue;
        }
        const text::Decoded d = text::decodeAt(s, i);
        if (!d.valid) {
            // An invalid sequence that starts within the last three bytes is reported as cut off
            // by the end of the write; in either case only one byte is skipped.
            fault(i + 4 > s.size() ? "the write ends inside a character" : "invalid UTF-8 byte " + hex(b));
            ++i;
            continue;
        }
        // A code point from 0x80 to 0x9F is reported but still printed.
        if (d.codePoint >= 0x80 && d.codePoint <= 0x9F) fault("C1 control reached the terminal");
        // A width set by setWidth overrides utf8proc_charwidth, which gives 0 for combining marks
        // and 2 for wide characters.
        const auto own = widths_.find(d.codePoint);
        const int columns =
            own != widths_.end() ? own->second : utf8proc_charwidth(static_cast<utf8proc_int32_t>(d.codePoint));
        print(s.substr(i, d.length), columns);
        // Once a joiner has gone into a cell, that cell is remembered so that print appends the
        // next visible character to it; a tail steps back to its wide character's head.
        if (d.codePoint == 0x200D && joinRow_ < 0) {
            // The cell the joiner joined: the last one written.
            int c = pendingWrap_ ? col_ : col_ - 1;
            if (c >= 0 && grid_[row_][c].tail) --c;
            if (c >= 0) joinRow_ = row_, joinCol_ = c;
        }
        i += d.length;
    }
}

void ScreenModel::lineFeed() {
    pendingWrap_ = false;
    // Only a line feed on the region's last row scrolls, and only the
    // region; below the region the cursor stops at the screen's last row.
    if (row_ != bottom_) {
        if (row_ + 1 < height_) ++row_;
        return;
    }
    // Removing the region's top row and inserting a blank at bottom_ shifts only the region: for
    // region 2..19, row 2 is lost, rows 3..19 become 2..18 and row 19 is blank.
    grid_.erase(grid_.begin() + top_);
    grid_.insert(grid_.begin() + bottom_, std::vector<Cell>(width_));
    ++scrolls_;
    // A pending joiner cell moves up with its row, and is dropped if its row was the one scrolled
    // away.
    if (joinRow_ > top_ && joinRow_ <= bottom_) --joinRow_;
    else if (joinRow_ == top_) joinRow_ = -1;
}

// Parses 1-based "top;bottom": "3;20" is stored as rows 2..19; a missing top defaults to 1 and a
// missing bottom to the screen height.
void ScreenModel::setRegion(std::string_view params) {
    const std::size_t semicolon = params.find(';');
    const int top = number(params.substr(0, semicolon), 1);
    const int bottom = semicolon == std::string_view::npos ? height_ : number(params.substr(semicolon + 1), height_);
    // xterm takes a region of two rows or more within the screen, and moves
    // the cursor home either way.
    if (params.empty()) {
        top_ = 0, bottom_ = height_ - 1;
    } else if (top >= 1 && top < bottom && bottom <= height_) {
        top_ = top - 1, bottom_ = bottom - 1;
    } else {
        // A rejected region, such as "5;5" or "1;99" on a 24-row screen, leaves the previous
        // region in force.
        fault("scroll region " + std::string(params));
    }
    row_ = 0, col_ = 0;
}

void ScreenModel::moveLines(int count, bool insert) {
    // Rows from the cursor's to the region's last move down (insert) or up
    // (delete); blank rows fill in; nothing outside the region moves.
    if (row_ < top_ || row_ > bottom_) {
        fault("lines moved with the cursor outside the scroll region");
        return;
    }
    // Only the rows from the cursor to bottom_ can move: with the cursor on row 17 and bottom_ 19,
    // a count of 10 becomes 3, and 0 becomes 1.
    count = std::clamp(count, 1, bottom_ - row_ + 1);
    for (int i = 0; i < count; ++i) {
        if (insert) {
            // Insert drops the region's last row and opens a blank at the cursor; delete does the
            // reverse, one row per pass.
            grid_.erase(grid_.begin() + bottom_);
            grid_.insert(grid_.begin() + row_, std::vector<Cell>(width_));
        } else {
            grid_.erase(grid_.begin() + row_);
            grid_.insert(grid_.begin() + bottom_, std::vector<Cell>(width_));
        }
    }
    // Adds the clamped count, not the requested one.
    linesMoved_ += count;
    col_ = 0;
    // A joiner's cell that moved is no longer where the next character goes.
    if (joinRow_ >= row_ && joinRow_ <= bottom_) joinRow_ = -1;
}

void ScreenModel::print(std::string_view ch, int columns) {
    // A visible character after a joiner goes into the joiner's cell and leaves the cursor where
    // it is.
    if (joinRow_ >= 0 && columns > 0) {
        grid_[joinRow_][joinCol_].text.append(ch);
        joinRow_ = -1;
        return;
    }
    if (columns <= 0) {
        // A combining mark joins the cell before it.
        int c = pendingWrap_ ? col_ : col_ - 1;
        if (c >= 0 && grid_[row_][c].tail) --c;
        if (c >= 0) grid_[row_][c].text.append(ch);
        return;
    }
    // A wrap deferred at the last column happens only now, when a visible character needs the next
    // line.
    if (pendingWrap_) {
        col_ = 0;
        lineFeed();
    }
    // A wide character on the last column wraps early when autowrap is on; with it off, the
    // character is dropped.
    if (col_ + columns > width_) {
        if (!wrap_) {
            fault("a wide character does not fit at the edge");
            return;
        }
        col_ = 0;
        lineFeed();
    }
    auto& line = grid_[row_];
    // Writing over half of a wide character leaves a blank in its other half.
    const auto clearWide = [&](int c) {
        if (c < 0 || c >= width_) return;
        if (line[c].tail && c > 0) line[c - 1] = Cell{};
        if (c + 1 < width_ && line[c + 1].tail) line[c + 1] = Cell{};
    };
    // For each column about to be written, a tail there blanks the head to its left and a tail to
    // its right is blanked, so no half of an older wide character survives.
    for (int k = 0; k < columns; ++k) clearWide(col_ + k);
    line[col_] = Cell{std::string(ch), style_, false};
    // The tail holds no text, so row() shows the wide character once.
    if (columns == 2) line[col_ + 1] = Cell{"", style_, true};
    // Width 80, col 78, columns 2: 80 >= 80, so col stays 79 and a wrap is pending only if
    // autowrap is on; without it, the next character overwrites column 79.
    if (col_ + columns >= width_) {
        col_ = width_ - 1;
        pendingWrap_ = wrap_;
    } else {
        col_ += columns;
    }
}

void ScreenModel::erase(int r, int from, int to) {
    // Half a wide character does not stay.
    if (from > 0 && from < width_ && grid_[r][from].tail) grid_[r][from - 1] = Cell{};
    // Clears the half-open range [from, to), clamped to the row.
    for (int c = std::max(from, 0); c < std::min(to, width_); ++c) grid_[r][c] = Cell{};
}

void ScreenModel::csi(std::string_view params, char final) {
    // Every sequence but SGR cancels a pending wrap, so a style change at the edge still lets the
    // next character wrap.
    pendingWrap_ = pendingWrap_ && final == 'm';
    if (!params.empty() && params[0] == '?') {
        const int mode = number(params.substr(1), 0);
        const bool on = final == 'h';
        if (final != 'h' && final != 'l') {
            fault("unknown private sequence");
        } else if (mode == 1049) {
            // Entering saves the main grid and cursor and starts blank; a second enter does not
            // overwrite what was saved.
            if (on && !alt_) {
                saved_ = grid_;
                savedRow_ = row_, savedCol_ = col_;
                grid_.assign(height_, std::vector<Cell>(width_));
            } else if (!on && alt_) {
                // The saved grid is refitted to the current size, since a resize may have come in
                // between, and the saved cursor is clamped into it.
                grid_ = saved_;
                grid_.resize(height_, std::vector<Cell>(width_));
                for (auto& r : grid_) r.resize(width_);
                row_ = std::min(savedRow_, height_ - 1), col_ = std::min(savedCol_, width_ - 1);
            }
            alt_ = on;
        } else if (mode == 25) {
            cursorVisible_ = on;
        } else if (mode == 7) {
            wrap_ = on;
        } else if (mode == 2004) {
            paste_ = on;
        } else {
            fault("unknown private mode " + std::string(params));
        }
        return;
    }
    switch (final) {
        // Takes 1-based "row;col", each defaulting to 1 and clamped to the screen: "5;200" on 80
        // columns puts the cursor on row 4, column 79.
        case 'H': {
            const std::size_t semicolon = params.find(';');
            const int r = number(params.substr(0, semicolon), 1);
            const int c = semicolon == std::string_view::npos ? 1 : number(params.substr(semicolon + 1), 1);
            row_ = std::clamp(r, 1, height_) - 1;
            col_ = std::clamp(c, 1, width_) - 1;
            break;
        }
        case 'K':
            // Only 0 (cursor to end of line) and 2 (whole line) are handled.
            if (params.empty() || params == "0") erase(row_, col_, width_);
            else if (params == "2") erase(row_, 0, width_);
            else fault("erase in line " + std::string(params));
            break;
        case 'J':
            // 0 erases from the cursor to the end of the screen and 2 the whole screen; neither
            // moves the cursor.
            if (params.empty() || params == "0") {
                erase(row_, col_, width_);
                for (int r = row_ + 1; r < height_; ++r) erase(r, 0, width_);
            } else if (params == "2") {
                for (int r = 0; r < height_; ++r) erase(r, 0, width_);
            } else {
                fault("erase in display " + std::string(params));
            }
            break;
        case 'r': setRegion(params); break;
        case 'L': moveLines(number(params, 1), true); break;
        case 'M': moveLines(number(params, 1), false); break;
        // The style is kept as raw parameter text: "1" then "31" gives "1;31", and then "0;4"
        // gives "4".
        case 'm': {
            std::string_view p = params;
            if (p.empty() || p == "0") {
                style_.clear();
            } else {
                if (p.starts_with("0;")) {
                    style_.clear();
                    p.remove_prefix(2);
                }
                style_ = style_.empty() ? std::string(p) : style_ + ";" + std::string(p);
            }
            break;
        }
        default: fault(std::string("unknown sequence CSI ") + std::string(params) + final);
    }
}

// Tail cells are skipped; stripping trailing spaces also removes spaces that were written there.
std::string ScreenModel::row(int r) const {
    std::string out;
    for (const Cell& c : grid_[r]) {
        if (!c.tail) out += c.text;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Trailing empty rows are dropped, so a screen of "$ ls", "notes.txt" and "$ " gives "$
// ls\nnotes.txt\n$".
std::string ScreenModel::text() const {
    std::vector<std::string> rows;
    for (int r = 0; r < height_; ++r) rows.push_back(row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += '\n';
        out += rows[i];
    }
    return out;
}

std::string ScreenModel::styleAt(int r, int c) const { return grid_[r][c].style; }

// Fills row r with mark and no style, without touching the cursor or any other state.
void ScreenModel::scribble(int r, char mark) {
    for (Cell& c : grid_[r]) c = Cell{std::string(1, mark), "", false};
}

}  // namespace tarnel::tui::testing
