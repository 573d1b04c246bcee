// The loop on a pseudo-terminal: the test holds the master side, reads what
// the program draws into a screen model, types keys and changes the size.

#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/tui/harness.hpp"
#include "lib/tui/program.hpp"
#include "lib/tui/screen_model.hpp"

namespace tarnel::tui {
namespace {

using testing::ScreenModel;
using testing::waitFor;

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal whose output is read into a screen model as it comes,
// with what a shell left on the main screen.
class Pty {
public:
    Pty(int width, int height) : screen_(width, height) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        setSize(width, height);
        screen_.write("$ ls\r\nnotes.txt\r\n$ ");
    }
    ~Pty() {
        stopReading();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    bool ok() const { return slave_ >= 0; }
    int slave() const { return slave_; }

    void startReading() {
        reader_ = testing::quietThread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) return;  // EIO once the test closes the slave
                std::lock_guard lock(mutex_);
                screen_.write({buf, static_cast<std::size_t>(n)});
            }
        });
    }
    void stopReading() {
        if (!reader_.joinable()) return;
        // With the slave closed the reader's read fails.
        close(slave_);
        slave_ = -1;
        reader_.join();
    }

    // Reads what is there now, without a reader thread; returns it too.
    std::string drain() {
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::string bytes;
        char buf[4096];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        screen_.write(bytes);
        return bytes;
    }

    void setSize(int width, int height) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(width);
        ws.ws_row = static_cast<unsigned short>(height);
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    // clang-format off
    void type(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // clang-format on
    // The window goes away: the terminal's other side is closed.
    void closeMaster() {
        close(master_);
        master_ = -1;
    }
    // What the terminal holds that nobody has read.
    int unread() const {
        int n = 0;
        ioctl(master_, FIONREAD, &n);
        return n;
    }

    template <class F>
    auto withScreen(F f) {
        std::lock_guard lock(mutex_);
        return f(screen_);
    }
    bool waitForRow(int r, const std::string& text) {
        return waitFor([&] { return withScreen([&](ScreenModel& s) { return s.row(r) == text; }); });
    }

private:
    int master_ = -1, slave_ = -1;
    std::mutex mutex_;
    ScreenModel screen_;
    std::thread reader_;
};

TEST(Terminal, ATerminalIsTakenAndGivenBackAsItWas) {
    Pty pty(80, 24);
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    pty.startReading();

    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> keys;
    std::string size = "none";
    Program program(Model{
                        nullptr,
                        [&](Msg msg) {
                            if (auto* s = std::any_cast<WindowSizeMsg>(&msg)) {
                                sizes.emplace_back(s->width, s->height);
                                size = std::to_string(s->width) + "x" + std::to_string(s->height);
                            }
                            if (auto* k = std::any_cast<KeyMsg>(&msg)) {
                                keys.push_back(k->name);
                                if (k->name == "q") return Cmd::quit();
                            }
                            return Cmd{};
                        },
                        [&] { return "size " + size + "\nkeys " + std::to_string(keys.size()); },
                    },
                    Options{pty.slave(), pty.slave(), true, 60});

    std::string result;
    std::thread loop([&] { result = testing::runBounded(program); });

    ASSERT_TRUE(pty.waitForRow(0, "size 80x24"));
    pty.withScreen([](ScreenModel& s) {
        EXPECT_TRUE(s.altScreen());
        EXPECT_FALSE(s.cursorVisible());
        EXPECT_FALSE(s.wraps());
        EXPECT_TRUE(s.pasteMode());
        return 0;
    });
    termios running{};
    tcgetattr(pty.slave(), &running);
    EXPECT_EQ(running.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(running.c_cc[VINTR], _POSIX_VDISABLE) << "ctrl+c is a key";

    // Many resize signals for one new size: one message.
    pty.withScreen([](ScreenModel& s) {
        s.resize(100, 30);
        return 0;
    });
    pty.setSize(100, 30);
    for (int i = 0; i < 500; ++i) kill(getpid(), SIGWINCH);
    ASSERT_TRUE(pty.waitForRow(0, "size 100x30"));

    // SIGCONT (the shell had the terminal) redraws everything.
    pty.withScreen([](ScreenModel& s) {
        s.scribble(0);
        s.scribble(1);
        return 0;
    });
    kill(getpid(), SIGCONT);
    ASSERT_TRUE(pty.waitForRow(0, "size 100x30"));
    ASSERT_TRUE(pty.waitForRow(1, "keys 0"));

    // As if a frame had been cut short right after setting the region for
    // its scroll: the way out must not leave it to the shell.
    pty.withScreen([](ScreenModel& s) {
        s.write("\x1b[3;20r");
        return 0;
    });
    pty.type("\x03\x1b[Aq");
    loop.join();
    EXPECT_EQ(result, "");
    EXPECT_EQ(keys, (std::vector<std::string>{"ctrl+c", "up", "q"}));
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{80, 24}, {100, 30}}));

    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_TRUE(sameModes(before, after));
    ASSERT_TRUE(waitFor([&] { return pty.withScreen([](ScreenModel& s) { return !s.altScreen(); }); }));
    pty.withScreen([](ScreenModel& s) {
        EXPECT_EQ(s.text(), "$ ls\nnotes.txt\n$");
        EXPECT_TRUE(s.cursorVisible());
        EXPECT_TRUE(s.wraps());
        EXPECT_FALSE(s.pasteMode());
        EXPECT_FALSE(s.hasRegion());
        EXPECT_EQ(s.faults(), std::vector<std::string>{});
        EXPECT_EQ(s.scrolls(), 0);
        return 0;
    });
}

// A terminal nobody reads (a frozen window, a stalled link) holds up no
// write: keys and signals are still heard, a quit ends the program, and the
// terminal's modes come back; the descriptors the program was given (which
// a shell shares) never become non-blocking.
TEST(Terminal, ATerminalThatDoesNotReadHoldsNothingUp) {
    Pty pty(200, 60);
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    struct Tick {};
    int ticks = 0;
    std::atomic<int> flags{-1};
    Program program(Model{
                        // clang-format off
        nullptr,
        [&](Msg msg) {
            if (msg.type() == typeid(Tick)) ++ticks;
            if (auto* k = std::any_cast<KeyMsg>(&msg); k && k->name == "q") return Cmd::quit();
            return Cmd{};
        },
        [&] {
            flags = fcntl(pty.slave(), F_GETFL);
            // Every row changes with every message: a frame of some 12 KB.
            std::string view;
            for (int r = 0; r < 60; ++r) view += std::string(199, static_cast<char>('a' + (ticks + r) % 26)) + "\n";
            return view;
        },
    }, Options{pty.slave(), pty.slave(), true, 60});
    // clang-format on

    std::atomic<bool> sending{true};
    std::thread feeder([&] {
        while (sending) {
            program.Send(Tick{});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::string result;
    std::thread loop([&] { result = testing::runBounded(program); });
    // The terminal fills up and takes nothing more.
    ASSERT_TRUE(waitFor([&] {
        const int held = pty.unread();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return held > 0 && held == pty.unread();
    }));
    pty.type("q");
    loop.join();
    sending = false;
    feeder.join();
    EXPECT_EQ(result, "");
    EXPECT_GE(flags.load(), 0);
    EXPECT_EQ(flags.load() & O_NONBLOCK, 0) << "the shared description stays as it was";
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_TRUE(sameModes(before, after));
}

// A terminal whose window goes away (SIGHUP ignored, or not sent): the end
// of its input ends the program, without an error, as SIGHUP would.
TEST(Terminal, ATerminalThatGoesAwayEndsTheProgram) {
    Pty pty(40, 10);
    ASSERT_TRUE(pty.ok());
    std::atomic<bool> drawn{false};
    Program program(Model{nullptr, nullptr,
                          [&] {
                              drawn = true;
                              return std::string("running");
                          }},
                    Options{pty.slave(), pty.slave(), true, 60});
    std::thread closer([&] {
        ASSERT_TRUE(waitFor([&] { return drawn.load(); }));
        pty.closeMaster();
    });
    EXPECT_EQ(testing::runBounded(program), "");
    closer.join();
}

// A crash, or any signal whose default action kills, gives the terminal
// back in the handler and the process still dies of its signal. The child
// is forked with the test's pseudo-terminal.
TEST(Terminal, ACrashOrAKillingSignalGivesTheTerminalBackAndDiesOfIt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (int signo : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTRAP, SIGSYS,
                      SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR}) {
        Pty pty(40, 10);
        ASSERT_TRUE(pty.ok());
        termios before{};
        ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
        EXPECT_EXIT(
            {
                struct Crash {};
                Program program(Model{nullptr,
                                      [signo](Msg msg) {
                                          if (msg.type() == typeid(Crash)) raise(signo);
                                          return Cmd{};
                                      },
                                      [] { return std::string("running"); }},
                                Options{pty.slave(), pty.slave(), true, 60});
                program.Send(Crash{});
                program.Run();
                std::exit(0);
            },
            ::testing::KilledBySignal(signo), "")
            << strsignal(signo);
        termios after{};
        tcgetattr(pty.slave(), &after);
        EXPECT_TRUE(sameModes(before, after)) << strsignal(signo);
        // The child is gone: all it wrote is in the terminal's buffer.
        const std::string bytes = pty.drain();
        EXPECT_NE(bytes.find("\x1b[?1049h"), std::string::npos) << "the program had taken the terminal";
        pty.withScreen([&](ScreenModel& s) {
            EXPECT_FALSE(s.altScreen()) << strsignal(signo);
            EXPECT_TRUE(s.cursorVisible()) << strsignal(signo);
            EXPECT_EQ(s.text(), "$ ls\nnotes.txt\n$") << strsignal(signo);
            return 0;
        });
    }
}

}  // namespace
}  // namespace tarnel::tui
