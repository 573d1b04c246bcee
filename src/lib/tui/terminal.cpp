#include "lib/tui/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "lib/sys/write.hpp"

namespace tarnel::tui {

namespace {

// What restore needs, made before the terminal is taken and read-only while
// it is: a signal handler may read it at any moment.
struct Saved {
    std::atomic<bool> owned{false};  // a Terminal holds the state below
    std::atomic<bool> taken{false};  // the modes are the program's: restore has work to do
    int input = -1;
    int output = -1;         // the drawing descriptor; -1: the output is no terminal and gets no bytes
    bool ownOutput = false;  // output is a description the program opened itself
    int sharedFlags = -1;    // without one of its own: the shared description's flags to put back
    bool haveModes = false;
    termios modes{};
    termios raw{};
    char enterBytes[96] = {};
    std::size_t enterLength = 0;
    char leaveBytes[96] = {};
    std::size_t leaveLength = 0;
};

Saved saved;

void setBytes(char (&into)[96], std::size_t& length, std::string_view bytes) {
    length = std::min(bytes.size(), sizeof into);
    std::memcpy(into, bytes.data(), length);
}

termios rawModes(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // ISIG stays for the suspend key; interrupt and quit are keys.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VINTR] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    return t;
}

void take() {
    if (saved.haveModes) tcsetattr(saved.input, TCSANOW, &saved.raw);
    if (saved.sharedFlags >= 0) fcntl(saved.output, F_SETFL, saved.sharedFlags | O_NONBLOCK);
    saved.taken.store(true);
}

// The descriptor to draw on: one of the program's own when the terminal can
// be opened again; else the one it was given, made non-blocking while the
// program has the terminal (and the flags it had put back with the rest).
void openOutput(int output) {
    saved.output = sys::openTerminalNonBlocking(output);
    saved.ownOutput = saved.output >= 0;
    saved.sharedFlags = -1;
    if (!saved.ownOutput) {
        saved.output = output;
        saved.sharedFlags = fcntl(output, F_GETFL);
    }
}

}  // namespace

Terminal::Terminal(int input, int output, bool altScreen)
    : input_(input),
      output_(output),
      altScreen_(altScreen),
      inputIsTerminal_(input >= 0 && isatty(input) == 1),
      outputIsTerminal_(output >= 0 && isatty(output) == 1) {}

Terminal::~Terminal() {
    if (!owner_) return;
    restore();
    if (saved.ownOutput) close(saved.output);
    saved.output = -1;
    saved.ownOutput = false;
    saved.owned.store(false);
}

std::optional<Size> Terminal::size() const {
    if (!outputIsTerminal_) return std::nullopt;
    winsize ws{};
    if (ioctl(output_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
    return Size{ws.ws_col, ws.ws_row};
}

std::string Terminal::enter() {
    if (owner_) return {};
    if (saved.owned.exchange(true)) return "another program holds the terminal";
    owner_ = true;

    saved.input = input_;
    saved.output = -1;
    saved.ownOutput = false;
    saved.sharedFlags = -1;
    saved.haveModes = false;
    if (inputIsTerminal_) {
        if (tcgetattr(input_, &saved.modes) != 0) {
            std::string error = std::string("reading the terminal's modes: ") + std::strerror(errno);
            saved.owned.store(false);
            owner_ = false;
            return error;
        }
        saved.raw = rawModes(saved.modes);
        saved.haveModes = true;
    }
    if (outputIsTerminal_) openOutput(output_);

    // The way out starts with the whole screen as the scroll region: a
    // frame cut short on the way out (a terminal that stopped reading) may
    // have set one for its scroll, and the shell's screen must not keep it.
    std::string on, off = "\x1b[r\x1b[0m";
    if (altScreen_) on += "\x1b[?1049h";
    on += "\x1b[H\x1b[2J\x1b[?25l\x1b[?7l";
    if (inputIsTerminal_) {
        on += "\x1b[?2004h";
        off += "\x1b[?2004l";
    }
    off += "\x1b[?7h\x1b[?25h";
    // Without the alternate screen the last frame stays; the shell goes on
    // below it.
    off += altScreen_ ? "\x1b[?1049l" : "\x1b[9999;1H\r\n";
    setBytes(saved.enterBytes, saved.enterLength, outputIsTerminal_ ? on : "");
    setBytes(saved.leaveBytes, saved.leaveLength, off);

    take();
    return {};
}

int Terminal::drawFd() const { return owner_ && outputIsTerminal_ ? saved.output : output_; }

std::string_view Terminal::enterBytes() const {
    return owner_ ? std::string_view(saved.enterBytes, saved.enterLength) : std::string_view();
}

bool Terminal::reenter() {
    if (!owner_) return false;
    if (!saved.taken.load()) {
        take();
        return true;
    }
    if (saved.haveModes) {
        // Stopped without a restore (SIGSTOP from elsewhere): the shell may
        // have set its own modes meanwhile. The screen is still ours; a
        // second switch to it would lose the main screen's saved cursor.
        tcsetattr(saved.input, TCSANOW, &saved.raw);
    }
    return false;
}

void Terminal::restore() {
    if (!saved.taken.exchange(false)) return;
    // A terminal that does not read gets its chance, then the program goes
    // on its way out regardless: the bytes wait in the terminal's queue.
    if (saved.output >= 0) sys::writeWithin(saved.output, {saved.leaveBytes, saved.leaveLength}, restoreLimit);
    if (saved.sharedFlags >= 0) fcntl(saved.output, F_SETFL, saved.sharedFlags);
    if (saved.haveModes) tcsetattr(saved.input, TCSANOW, &saved.modes);
}

}  // namespace tarnel::tui
