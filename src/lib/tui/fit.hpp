#pragma once
// One line of a view made fit to reach the terminal: cut at the screen's
// width in display columns, and unable to move the cursor or change a mode.
// The columns are counted by text::pieceAt (lib/text/columns.hpp), which
// reads each piece of a line as this draws it:
//
// - SGR sequences (ESC [ ... m) pass whole and take no column; those after
//   the cut still pass, so a style that closes past the edge is closed.
// - Other CSI sequences and OSC strings are dropped whole; a sequence the
//   line ends inside is dropped too, never written in half.
// - Any other control byte, a stray ESC, a C1 control and a byte that is not
//   valid UTF-8 become U+FFFD, one column; a tab becomes spaces up to the
//   next multiple of eight columns.
// - A wide character counts two columns and is left out whole when only one
//   is left; zero-width marks go with the character before them.
// - A zero-width joiner is written only when a character follows it on the
//   row: a terminal would join the next character it is sent to it, even
//   one on another row.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::tui {

struct Fitted {
    int columns = 0;      // the columns the line takes on the screen
    bool styled = false;  // an SGR sequence was written
};

// Appends line, made fit, to out. width <= 0 cuts nothing.
Fitted fitLine(std::string_view line, int width, std::string& out);

// The bytes of the longest start of `line` that takes at most `width`
// columns, counted as fitLine counts them: never inside a sequence or a
// character, SGR sequences free, zero-width marks kept with the character
// before them, and never after a joiner that no character follows. A
// screen cuts a row there so that its visible text, not its bytes, reaches
// the terminal's width; the styles it leaves open are closed at the end of
// the row. Past 16 bytes a column and 4 KiB more (only a line
// of zero-width marks or sequences gets so far) the cut comes early: no row
// needs more, and a hostile line costs a frame no more than that.
std::size_t cutAtColumns(std::string_view line, int width);

}  // namespace tarnel::tui
