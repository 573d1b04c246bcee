#include "lib/tui/terminal.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "lib/sys/write.hpp"

namespace tarnel::tui {

namespace {

// What restore needs, made before the terminal is taken and read-only while
// it is: a crash handler may read it at any moment.
struct Saved {
    std::atomic<bool> owned{false};  // a Terminal holds the state below
    std::atomic<bool> taken{false};  // the modes are the program's: restore has work to do
    int input = -1;
    int output = -1;  // -1: the output is no terminal and gets no bytes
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
    if (saved.output >= 0) sys::writeAll(saved.output, {saved.enterBytes, saved.enterLength});
    saved.taken.store(true);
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
    saved.output = outputIsTerminal_ ? output_ : -1;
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

    std::string on, off = "\x1b[0m";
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
    setBytes(saved.enterBytes, saved.enterLength, on);
    setBytes(saved.leaveBytes, saved.leaveLength, off);

    take();
    return {};
}

void Terminal::reenter() {
    if (!owner_) return;
    if (!saved.taken.load()) {
        take();
    } else if (saved.haveModes) {
        // Stopped without a restore (SIGSTOP from elsewhere): the shell may
        // have set its own modes meanwhile. The screen is still ours; a
        // second switch to it would lose the main screen's saved cursor.
        tcsetattr(saved.input, TCSANOW, &saved.raw);
    }
}

void Terminal::restore() {
    if (!saved.taken.exchange(false)) return;
    if (saved.output >= 0) sys::writeAll(saved.output, {saved.leaveBytes, saved.leaveLength});
    if (saved.haveModes) tcsetattr(saved.input, TCSANOW, &saved.modes);
}

}  // namespace tarnel::tui
