#pragma once
// The block of rows that moved between two frames, and the terminal's own
// scroll of it: when the rows of a list move up by k, the terminal can move
// them itself (a scroll region, then lines deleted at its top) for a few
// bytes, and only the rows that came in and those that really changed are
// written.
//
// The sequences are VT102's, which xterm, tmux, screen and the Linux console
// all know: DECSTBM (CSI top;bottom r) sets the region and homes the cursor;
// DL (CSI n M) and IL (CSI n L) at the region's first row move the region's
// rows up or down by n, with blank rows filling in at its other end, and
// nothing outside the region moves; CSI r gives the whole screen back as the
// region at once, so that no later write (the way out, a resize, the
// terminal's restore) meets one. Blank rows take the current background,
// which is the default: every row the renderer writes ends its styles.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::tui {

// Rows top to bottom (from 0, both inclusive) moved by `by` rows: up when
// positive (the top `by` rows of the block leave it and blank rows come in
// at its bottom), down when negative. `by` 0 moves nothing.
struct Scroll {
    int top = 0;
    int bottom = 0;
    int by = 0;
};

// The screen's rows before and after a frame, as the chooser sees them:
// every row of the screen, a blank one as an empty text, with the texts'
// hashes (equal texts have equal hashes; a blank row has the empty text's),
// and whether row r is the same text in both, as the caller found.
struct ScreenRows {
    std::vector<std::string_view> before, after;
    std::vector<std::size_t> beforeHash, afterHash;
    std::vector<char> unchanged;
};

// The bytes that writing row r anew costs: its move, its erase, its text.
std::size_t rowCost(std::size_t r, std::string_view text);

// Chooses the scroll after which the fewest bytes turn `before` into
// `after`, counting the scroll's own bytes and those of every row that
// still differs, written whole (rowCost); by 0 when no scroll saves a
// byte. Only shifts that some changed, non-blank row of `after` shows from
// `before` are tried, each in O(rows); rows are compared by hash, and each
// text with one row of each equal hash, so that a frame compares each
// row's bytes about once. Its room is kept from one frame to the next.
class ScrollChooser {
public:
    Scroll choose(const ScreenRows& rows);

private:
    struct Rep {
        std::string_view text;
        std::size_t hash;
    };
    std::vector<Rep> reps_;                        // one row of each text
    std::vector<int> slots_;                       // reps_ by hash, probed from it on
    std::vector<int> beforeId_, afterId_;          // each row's text, as its place in reps_
    std::vector<int> votes_;                       // rows that show each shift, by shift + rows
    std::vector<long long> base_, moved_, blank_;  // prefix sums of bytes saved
};

// The screen row r after the scroll shows row sourceRow(s, r) of before, or
// a blank row when that is -1.
int sourceRow(const Scroll& s, int r);

// Appends the scroll's bytes; the region is the whole screen again after
// them, and the cursor is home.
void appendScroll(const Scroll& s, std::string& out);

}  // namespace tarnel::tui
