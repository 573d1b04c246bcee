// Writes that a reader who does not read cannot hold up.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "lib/sys/write.hpp"

namespace tarnel::sys {
namespace {

using namespace std::chrono_literals;

struct Fds {
    int read = -1, write = -1;
    ~Fds() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
};

std::string readAll(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string bytes;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
}

TEST(WriteWithin, GivesUpOnAReaderThatDoesNotReadAndWritesWhatFits) {
    Fds pipe;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    pipe.read = fds[0], pipe.write = fds[1];
    const std::string data(1 << 20, 'x');  // far more than a pipe holds
    EXPECT_FALSE(writeWithin(pipe.write, data, 50ms));
    const std::string got = readAll(pipe.read);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), data.size());

    // With room enough, all of it.
    EXPECT_TRUE(writeWithin(pipe.write, "short", 50ms));
    EXPECT_EQ(readAll(pipe.read), "short");
    // A descriptor that fails is no wait (as in the program, a reader that
    // went away is a failed write, not a signal).
    signal(SIGPIPE, SIG_IGN);
    close(pipe.read);
    pipe.read = -1;
    EXPECT_FALSE(writeWithin(pipe.write, "gone", 10s));
}

TEST(TerminalNonBlocking, ATerminalGetsADescriptionOfItsOwnAndNothingElseDoes) {
    Fds terminal;
    ASSERT_EQ(openpty(&terminal.read, &terminal.write, nullptr, nullptr, nullptr), 0);  // master, slave
    const int shared = fcntl(terminal.write, F_GETFL);
    const int own = openTerminalNonBlocking(terminal.write);
    ASSERT_GE(own, 0);
    EXPECT_NE(own, terminal.write);
    EXPECT_TRUE(isatty(own));
    EXPECT_NE(fcntl(own, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(fcntl(terminal.write, F_GETFL), shared) << "the descriptor given keeps its flags";
    EXPECT_TRUE(writeWithin(own, "seen", 1s));
    close(own);
    EXPECT_EQ(readAll(terminal.read), "seen");

    // A pipe is no terminal: written as it is.
    Fds pipe;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pipe.read = fds[0], pipe.write = fds[1];
    EXPECT_EQ(openTerminalNonBlocking(pipe.write), -1);
    EXPECT_EQ(openTerminalNonBlocking(-1), -1);
    EXPECT_TRUE(writeAllWithin(pipe.write, "piped", 1s));
    EXPECT_EQ(readAll(pipe.read), "piped");
}

TEST(TerminalNonBlocking, ALineForATerminalThatDoesNotReadIsGivenUp) {
    Fds terminal;
    ASSERT_EQ(openpty(&terminal.read, &terminal.write, nullptr, nullptr, nullptr), 0);
    // The terminal fills up: nobody reads the other side.
    const int own = openTerminalNonBlocking(terminal.write);
    ASSERT_GE(own, 0);
    EXPECT_FALSE(writeWithin(own, std::string(1 << 20, 'x'), 50ms));
    close(own);
    EXPECT_FALSE(writeAllWithin(terminal.write, "a fatal line\n", 50ms));
}

}  // namespace
}  // namespace tarnel::sys
