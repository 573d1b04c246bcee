#pragma once
// The columns a line takes on a terminal, counted as the framework draws it
// (lib/tui's fitLine), piece by piece:
//
// - an SGR sequence (ESC [ digits and ';' m) passes whole and takes none;
// - any other CSI sequence, an OSC string, and a sequence the line ends
//   inside are dropped whole and take none;
// - an ESC that begins no sequence, any other control byte, a C1 control
//   and a byte that is not valid UTF-8 are shown as U+FFFD: one column;
// - a tab takes the columns up to the next multiple of eight;
// - a character takes what Unicode gives it: two for a wide one, none for a
//   combining mark or a joiner, one for the rest.
//
// One counter for the whole tree: the screen's counting is the truth of what
// a row holds, and a block padded to a width must be as wide on the screen.

#include <cstddef>
#include <string_view>

#include "lib/text/utf8.hpp"

namespace tarnel::text {

inline constexpr int tabStop = 8;

// What one piece of a line is on the screen.
struct Piece {
    enum Kind {
        sgr,       // an SGR sequence: passes whole, no column
        dropped,   // any other sequence, or one the line ends inside: no column
        strayEsc,  // an ESC that begins no sequence: U+FFFD
        tab,       // blanks up to the next stop
        replaced,  // a control, a C1 control or a byte that is not UTF-8: U+FFFD
        shown,     // a character, shown as it is; zero-width marks take no column
    } kind;
    std::size_t length;  // the line's bytes it spans
    int columns;
};

namespace detail {

enum class Sequence { sgr, other, broken };
// line[at] is ESC. Sets length to the bytes the sequence (or what there is
// of it) spans, and says whether it is an SGR to keep.
Sequence escapeAt(std::string_view line, std::size_t at, std::size_t& length);

// The columns of a character that is no control.
int charColumns(char32_t cp);

}  // namespace detail

// The piece at line[at] (at < line.size()) when the line has taken `column`
// columns before it. Inline: a row's loop over its pieces is the frame's
// cost, and printable ASCII is nearly every byte of it.
inline Piece pieceAt(std::string_view line, std::size_t at, int column) {
    const auto b = static_cast<unsigned char>(line[at]);
    if (b >= 0x20 && b < 0x7F) return {Piece::shown, 1, 1};
    if (b == 0x1B) {
        std::size_t length = 0;
        const detail::Sequence kind = detail::escapeAt(line, at, length);
        if (kind == detail::Sequence::sgr) return {Piece::sgr, length, 0};
        if (kind == detail::Sequence::broken && length == 1) return {Piece::strayEsc, 1, 1};
        return {Piece::dropped, length, 0};
    }
    if (b == '\t') return {Piece::tab, 1, tabStop - column % tabStop};
    const Decoded d = decodeAt(line, at);
    const char32_t cp = d.codePoint;
    if (!d.valid || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return {Piece::replaced, d.length, 1};
    return {Piece::shown, d.length, detail::charColumns(cp)};
}

// The bytes of the sequence that begins with the ESC at line[at], as
// pieceAt reads it: a whole CSI or OSC, what there is of one the line ends
// inside, or the ESC alone.
std::size_t sequenceLength(std::string_view line, std::size_t at);

// The columns a line takes drawn from the left edge.
std::size_t displayWidth(std::string_view line);

}  // namespace tarnel::text
