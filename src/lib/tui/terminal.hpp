#pragma once
// The terminal's modes while a program runs, and the one way back.
//
// enter saves the input's termios and sets raw input: no echo, no line
// editing, bytes as typed. The interrupt and quit keys are switched off, so
// ctrl+c arrives as a key; the suspend key (ctrl+z) still stops the process
// through SIGTSTP. On the output it switches to the alternate screen, clears
// it, hides the cursor, turns line wrapping off (the renderer never relies
// on it, and a full last row then cannot scroll) and bracketed paste on.
//
// restore is the one function that gives all of it back, and every way out
// goes through it: the loop's end, a suspend, an exception leaving Run, a
// crash signal's handler. So it does only async-signal-safe things: write(2)
// of bytes made by enter, and tcsetattr. The saved state lives in static
// storage, where a crash handler finds it, so one terminal is taken at a
// time in a process.
//
// An input that is no terminal keeps its modes; an output that is no
// terminal gets none of these bytes.

#include <optional>
#include <string>

namespace tarnel::tui {

struct Size {
    int width = 0;
    int height = 0;
};

class Terminal {
public:
    Terminal(int input, int output, bool altScreen);
    ~Terminal();  // restores, and lets another take the terminal
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool outputIsTerminal() const { return outputIsTerminal_; }

    // The output's columns and rows; none when it is no terminal or has no
    // size.
    std::optional<Size> size() const;

    // Takes the terminal. Empty on success, else why not (nothing changed).
    std::string enter();
    // After the process was stopped and has continued (the shell had the
    // terminal meanwhile): takes it again as enter did when a suspend gave
    // it back, else sets the raw modes again. The screen is redrawn whole
    // by the caller either way.
    void reenter();

    // Gives the terminal back exactly as enter found it; nothing when it is
    // not taken. Async-signal-safe.
    static void restore();

private:
    int input_;
    int output_;
    bool altScreen_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
    bool owner_ = false;
};

}  // namespace tarnel::tui
