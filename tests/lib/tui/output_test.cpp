// The loop's output: frames leave as fast as the descriptor takes them.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "lib/tui/harness.hpp"
#include "lib/tui/output.hpp"

namespace tarnel::tui {
namespace {

using namespace std::chrono_literals;

// On a nonblocking descriptor `read` returns -1 once the pipe is empty, so this takes only what is
// buffered now.
std::string readSome(int fd) {
    std::string bytes;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
}

TEST(Output, AFrameWaitsForTheReaderAndLeavesWhole) {
    testing::Pipe pipe;
    // Nonblocking write end: `flush` reports `waiting` instead of blocking when the pipe is full.
    fcntl(pipe.write, F_SETFL, O_NONBLOCK);
    fcntl(pipe.read, F_SETFL, O_NONBLOCK);
    Output out;
    out.setFd(pipe.write);
    EXPECT_TRUE(out.idle());
    const std::string frame(1 << 20, 'f');
    out.queue() += frame;
    EXPECT_FALSE(out.idle());
    EXPECT_EQ(out.flush(), Output::State::waiting) << "a pipe holds less than a mebibyte";

    std::string got;
    while (out.flush() == Output::State::waiting) got += readSome(pipe.read);
    // Picks up the bytes the last flush wrote.
    got += readSome(pipe.read);
    EXPECT_TRUE(out.idle());
    EXPECT_EQ(got, frame) << "in order, nothing lost or twice";
}

TEST(Output, OnTheWayOutWhatDoesNotGoInTimeIsGivenUp) {
    testing::Pipe pipe;
    fcntl(pipe.write, F_SETFL, O_NONBLOCK);
    Output out;
    out.setFd(pipe.write);
    out.queue() += std::string(1 << 20, 'f');
    // Nobody reads, so the deadline passes; `finish` returns false and drops what was left.
    EXPECT_FALSE(out.finish(50ms));
    EXPECT_TRUE(out.idle());

    out.queue() += "x";
    // The pipe still holds the earlier, unread bytes.
    EXPECT_FALSE(out.finish(50ms)) << "still full";
    EXPECT_TRUE(out.idle());

    // Nowhere to go: dropped at once.
    Output none;
    none.queue() += "dropped";
    EXPECT_EQ(none.flush(), Output::State::done);
    EXPECT_TRUE(none.idle());

    // A descriptor that fails drops what waited.
    signal(SIGPIPE, SIG_IGN);
    pipe.closeRead();
    Output failing;
    failing.setFd(pipe.write);
    failing.queue() += "lost";
    EXPECT_EQ(failing.flush(), Output::State::failed);
    EXPECT_TRUE(failing.idle());
}

}  // namespace
}  // namespace tarnel::tui
