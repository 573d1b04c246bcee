#pragma once
// Draws view texts on a screen of known size, remembering the last frame so
// that a new one rewrites only the rows that changed.
//
// Of a text taller than the screen only its last `height` lines are shown;
// every line is fitted to the width (fit.hpp). Each changed row is erased
// whole and written from its first column (cursor positioning), its styles
// reset after it: erased first, because the terminal may count a
// character's width otherwise than we do, and an erase after the text
// would clear the last column of a full row, where the cursor rests.
// Nothing here writes a newline or moves past a row's end, so the screen
// never scrolls by itself: the terminal is expected to have line wrapping
// off.
//
// When a block of rows moved between the last frame and this one (a list
// that took in a line, or was scrolled back), the terminal moves it itself
// (scroll.hpp), and only the rows that came in and those that really
// changed are written; the renderer scrolls only when that writes fewer
// bytes, and never on a screen of unknown height. A whole redraw stays as
// it was.

#include <string>
#include <string_view>
#include <vector>

#include "lib/tui/scroll.hpp"

namespace tarnel::tui {

class Renderer {
public:
    // The screen's columns and rows. A change forgets the last frame. A size
    // of 0 (unknown: the output is no terminal) cuts nothing and shows every
    // line.
    void resize(int width, int height);

    // The screen no longer shows the last frame (the terminal was handed
    // back and taken again): the next frame is drawn whole.
    void invalidate();

    // Appends to out the bytes that turn the screen into this view; nothing
    // when it already shows it.
    void frame(std::string_view view, std::string& out);

private:
    // The scroll that turns the screen into these lines for the fewest
    // bytes. Notes in screen_.unchanged which rows already show their line
    // and, when any does not, the lines' hashes in screen_.afterHash.
    Scroll planScroll(const std::vector<std::string_view>& lines);

    int width_ = 0;
    int height_ = 0;
    bool whole_ = true;                // the next frame clears and draws every row
    std::vector<std::string> rows_;    // the lines shown, as the view gave them
    std::vector<std::size_t> hashes_;  // their hashes, while the height is known
    ScreenRows screen_;                // room for the chooser, kept between frames
    ScrollChooser chooser_;
};

}  // namespace tarnel::tui
