#pragma once
// A small terminal for the tests: a grid of cells that understands the few
// sequences the renderer and the terminal modes write (cursor position,
// erase in line and display, SGR, the scroll region and lines inserted and
// deleted in it, the private modes 1049, 25, 7 and 2004), wraps and scrolls
// like xterm, and notes anything else it is sent as a fault. Tests read the
// screen back from it instead of comparing bytes.
//
// Like the terminals people use, it joins the character that comes after a
// zero-width joiner to the cell the joiner went to, wherever the cursor has
// moved meanwhile; and it can be told to count a character's width
// otherwise than the program's tables do.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::tui::testing {

class ScreenModel {
public:
    ScreenModel(int width, int height);

    // Takes the bytes as the terminal would. A write that ends inside a
    // sequence or a character is a fault: the renderer writes whole frames.
    void write(std::string_view bytes);
    // A window resize: rows and columns are kept or cut, as xterm does it
    // without reflow.
    void resize(int width, int height);

    // The text of a row, trailing blanks removed; a wide character once.
    std::string row(int r) const;
    // Every row, joined by "\n", trailing blank rows removed.
    std::string text() const;
    // The SGR parameters in force when the cell was written ("" for none).
    std::string styleAt(int r, int c) const;
    // Overwrites a row with marks, as if something else had drawn there.
    void scribble(int r, char mark = '#');
    // From now on cp takes `columns` columns here (0: it joins the cell
    // before it), whatever the program thinks.
    void setWidth(char32_t cp, int columns) { widths_[cp] = columns; }

    // Line feeds that scrolled the screen or its scroll region.
    int scrolls() const { return scrolls_; }
    // Lines inserted or deleted (CSI L, CSI M): rows moved on purpose.
    int linesMoved() const { return linesMoved_; }
    // A scroll region narrower than the screen is in force.
    bool hasRegion() const { return top_ != 0 || bottom_ != height_ - 1; }
    const std::vector<std::string>& faults() const { return faults_; }
    bool altScreen() const { return alt_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool wraps() const { return wrap_; }
    bool pasteMode() const { return paste_; }

private:
    struct Cell {
        std::string text = " ";
        std::string style;
        bool tail = false;  // the right half of a wide character
    };
    using Grid = std::vector<std::vector<Cell>>;

    void print(std::string_view ch, int columns);
    void csi(std::string_view params, char final);
    void erase(int r, int from, int to);
    void lineFeed();
    void setRegion(std::string_view params);
    void moveLines(int count, bool insert);
    void fault(std::string what);

    int width_, height_;
    Grid grid_, saved_;
    int row_ = 0, col_ = 0, savedRow_ = 0, savedCol_ = 0;
    bool pendingWrap_ = false;
    std::string style_;
    bool alt_ = false, cursorVisible_ = true, wrap_ = true, paste_ = false;
    int top_ = 0, bottom_;  // the scroll region, rows from 0, both inclusive
    int scrolls_ = 0, linesMoved_ = 0;
    std::vector<std::string> faults_;
    std::map<char32_t, int> widths_;
    // The cell a joiner went to, which the next character joins: row and
    // column, or a row of -1.
    int joinRow_ = -1, joinCol_ = 0;
};

}  // namespace tarnel::tui::testing
