/*
 * Checks how the columns code reads a line for display. pieceAt sorts each piece into kinds such
 * as shown text, SGR, dropped sequences, stray ESC, tab or replaced bytes, and gives its byte
 * length and column count. sequenceLength must agree with it on escape pieces, and displayWidth
 * adds up a whole line's pieces starting at column 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/text/columns.hpp"

namespace tarnel::text {
namespace {

TEST(Columns, DisplayWidthCountsColumns) {
    EXPECT_EQ(displayWidth("abc"), 3u);
    EXPECT_EQ(displayWidth("\xE7\x95\x8C"), 2u);  // a wide CJK character
    EXPECT_EQ(displayWidth("e\xCC\x81"), 1u);     // e with a combining acute
}

// Each piece as the framework draws it: what it is, how many bytes it
// spans, how many columns it takes at the column given.
TEST(Columns, EachPieceIsReadAsTheScreenShowsIt) {
    // column is where the piece starts on the screen; among these cases only the tab's width
    // depends on it, reaching the next multiple of eight (5 gives 3, 8 gives 8).
    struct Case {
        std::string line;
        int column;
        Piece::Kind kind;
        std::size_t length;
        int columns;
        const char* why;
    } cases[] = {
        {"a", 0, Piece::shown, 1, 1, "printable ASCII"},
        {"\xE7\x95\x8C", 0, Piece::shown, 3, 2, "a wide character"},
        {"\xCC\x81", 0, Piece::shown, 2, 0, "a combining mark"},
        {"\xE2\x80\x8D", 0, Piece::shown, 3, 0, "a zero-width joiner"},
        {"\x1b[38;5;243mx", 0, Piece::sgr, 11, 0, "an SGR sequence"},
        {"\x1b[2Jx", 0, Piece::dropped, 4, 0, "any other CSI sequence"},
        {"\x1b[?25l", 0, Piece::dropped, 6, 0, "private parameters make no SGR"},
        {"\x1b]0;title\x07x", 0, Piece::dropped, 10, 0, "an OSC string up to BEL"},
        {"\x1b]0;title\x1b\\x", 0, Piece::dropped, 11, 0, "an OSC string up to ESC \\"},
        {"\x1b[38;5", 0, Piece::dropped, 6, 0, "a sequence the line ends inside"},
        {"\x1bx", 0, Piece::strayEsc, 1, 1, "an ESC that begins no sequence"},
        {"\t", 0, Piece::tab, 1, 8, "a tab at the left edge"},
        {"\t", 5, Piece::tab, 1, 3, "a tab to the next stop"},
        {"\t", 8, Piece::tab, 1, 8, "a tab on a stop"},
        {"\r", 0, Piece::replaced, 1, 1, "a control"},
        {"\x7f", 0, Piece::replaced, 1, 1, "DEL"},
        {"\xC2\x9B", 0, Piece::replaced, 2, 1, "a C1 control"},
        {"\xFF", 0, Piece::replaced, 1, 1, "a byte that is not UTF-8"},
    };
    for (const Case& c : cases) {
        const Piece piece = pieceAt(c.line, 0, c.column);
        EXPECT_EQ(piece.kind, c.kind) << c.why;
        EXPECT_EQ(piece.length, c.length) << c.why;
        EXPECT_EQ(piece.columns, c.columns) << c.why;
        // For every case starting with ESC, sequenceLength must give the same byte count as the
        // piece, whether the sequence is cut short or is a lone ESC.
        if (c.line[0] == '\x1b') {
            EXPECT_EQ(sequenceLength(c.line, 0), c.length) << c.why;
        }
    }
}

TEST(Columns, AWholeLineSumsItsPiecesFromTheLeftEdge) {
    EXPECT_EQ(displayWidth(""), 0u);
    // The SGR sequences take no columns, so only the four letters count.
    EXPECT_EQ(displayWidth("\x1b[1mKeys\x1b[0m"), 4u);
    // a and b fill columns 0 and 1, the tab runs from 2 to the stop at 8, and c makes 9.
    EXPECT_EQ(displayWidth("ab\tc"), 9u);
    // The control byte is replaced by one column, so the three bytes give 3.
    EXPECT_EQ(displayWidth("a\x01"
                           "b"),
              3u);
}

}  // namespace
}  // namespace tarnel::text
