#pragma once
// The terminal's modes while a program runs, and the one way back.
//
// enter saves the input's termios and sets raw input: no echo, no line
// editing, bytes as typed. The interrupt and quit keys are switched off, so
// ctrl+c arrives as a key; the suspend key (ctrl+z) still stops the process
// through SIGTSTP. On the output, the caller writes enterBytes(): the
// alternate screen, cleared, the cursor hidden, line wrapping off (the
// renderer never relies on it, and a full last row then cannot scroll) and
// bracketed paste on.
//
// Everything goes to the output through drawFd(), a description of the
// terminal of the program's own, non-blocking: a terminal that does not read
// (a frozen window, a stalled link) holds up no write, so keys and signals
// are still heard, and the way out still works.
//
// restore is the one function that gives all of it back, and every way out
// goes through it: the loop's end, a suspend, an exception leaving Run, a
// crash or a fatal signal's handler. So it does only async-signal-safe
// things: write(2) of bytes made by enter, for a bounded time, and
// tcsetattr. The saved state lives in static storage, where a signal
// handler finds it, so one terminal is taken at a time in a process.
//
// An input that is no terminal keeps its modes; an output that is no
// terminal gets none of these bytes, and is written as it is, blocking.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::tui {

struct Size {
    int width = 0;
    int height = 0;
};

class Terminal {
public:
    // How long restore waits for a terminal that does not take its bytes.
    static constexpr std::chrono::milliseconds restoreLimit{300};

    Terminal(int input, int output, bool altScreen);
    ~Terminal();  // restores, and lets another take the terminal
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool outputIsTerminal() const { return outputIsTerminal_; }

    // The output's columns and rows; none when it is no terminal or has no
    // size.
    std::optional<Size> size() const;

    // Takes the terminal's modes. Empty on success, else why not (nothing
    // changed). The caller writes enterBytes() next, before anything else.
    std::string enter();
    // Where everything the program draws goes, once entered: a non-blocking
    // description of the terminal, or the output as given when it is no
    // terminal. -1 for no output.
    int drawFd() const;
    // What switches the screen over: nothing for an output that is no
    // terminal.
    std::string_view enterBytes() const;
    // After the process was stopped and has continued (the shell had the
    // terminal meanwhile): takes the modes again as enter did, and returns
    // true when a suspend gave the terminal back, so that the caller writes
    // enterBytes() again; else sets the raw modes again. The screen is
    // redrawn whole by the caller either way.
    bool reenter();

    // Gives the terminal back exactly as enter found it; nothing when it is
    // not taken. Async-signal-safe; waits at most restoreLimit for the
    // terminal to take the bytes.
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
