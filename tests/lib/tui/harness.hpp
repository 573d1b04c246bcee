#pragma once
// What the loop tests share: a bounded Run, waits with deadlines, and pipes
// that are closed at the end of a test.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "lib/tui/program.hpp"
#include "lib/tui/signals.hpp"

namespace tarnel::tui::testing {

// Generous: the machine is shared and the tests run under sanitizers.
inline constexpr std::chrono::seconds deadline{30};

// Polls cond until it holds or the deadline passes; false then.
inline bool waitFor(const std::function<bool()>& cond, std::chrono::seconds limit = deadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sends signo to the whole process, as a kill from outside would. Call it
// from a thread of the test's own: that thread blocks signo for the rest of
// its life, as every thread but the loop's does in the program. Else the
// kernel hands the signal to the sender itself, and a sender that ends at
// once can take it away unhandled (ThreadSanitizer runs a handler only at
// the thread's next call it watches).
inline void signalProcess(int signo) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    kill(getpid(), signo);
}

// True while the thread tid of this process is blocked in poll, as the
// kernel tells (a running thread's system call reads "running").
inline bool waitsInPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Sends signo to the whole process, as signalProcess does, once the loop
// (on the thread loopTid) waits in poll with nothing else to do. Sent at any
// other moment it may land while the loop thread runs, and ThreadSanitizer
// then defers the handler to the thread's next call it watches; the runtime
// of GCC 12 loses such a deferred signal now and then (a few runs in a
// hundred under load), and the loop waits for it forever.
inline bool signalWhenWaiting(pid_t loopTid, int signo) {
    if (!waitFor([&] { return waitsInPoll(loopTid); })) return false;
    signalProcess(signo);
    return true;
}

// Starts a thread of the test's own that never takes the signals the loop
// watches, as every thread but the loop's in the program: it is born with
// them blocked, so that not even its first instant can take one meant for
// the loop.
template <class F>
std::thread quietThread(F&& f) {
    QuietSignals quiet;
    return std::thread(std::forward<F>(f));
}

// Runs the program on the calling thread. A program still running at the
// deadline is ended with SIGTERM (its own handler takes it) and the test
// fails, rather than hanging.
inline std::string runBounded(Program& program, std::chrono::seconds limit = deadline) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false, fired = false;
    std::thread watchdog = quietThread([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, limit, [&] { return finished; })) {
            fired = true;
            signalProcess(SIGTERM);
        }
    });
    std::string result = program.Run();
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(fired) << "the program did not end in time";
    return result;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    void put(std::string_view bytes) const {
        ASSERT_EQ(::write(write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

struct DevNull {
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ~DevNull() { ::close(fd); }
};

}  // namespace tarnel::tui::testing
