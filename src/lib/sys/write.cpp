#include "lib/sys/write.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace tarnel::sys {

namespace {

// A blocked write(2) returns EINTR (or a short count) when a signal whose
// handler was installed without SA_RESTART reaches its thread. The handler
// itself does nothing: the writer looks at its stop context after the call.
constexpr int wakeSignal = SIGUSR1;

void onWake(int) {}

void installWakeHandler() {
    // Once per process; after the first call, a guard looked at inline.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the write must come back
        sigaction(wakeSignal, &action, nullptr);
        return true;
    }();
    (void)installed;
}

std::atomic<bool> writing{false};
std::atomic<pthread_t> writer{};

std::int64_t monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeAll(int fd, std::string_view data, const context::Context& stop) {
    installWakeHandler();
    // The waker reads `writer` only after it sees `writing` set, which
    // publishes it. `writing` itself is set with a full barrier: the stop
    // context is read after it, and the waker reads it after cancelling.
    writer.store(pthread_self(), std::memory_order_relaxed);
    writing.store(true);
    bool ok = true;
    while (!data.empty()) {
        // Checked before every call: a wake that came just before the call
        // blocked is repeated by wakeWriter until this loop has seen it.
        if (stop.done()) {
            ok = false;
            break;
        }
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    // A waker that still sees the flag set sends one wake too many, which
    // the handler ignores.
    writing.store(false, std::memory_order_release);
    return ok;
}

void wakeWriter() {
    using namespace std::chrono_literals;
    while (writing.load()) {
        pthread_kill(writer.load(), wakeSignal);
        std::this_thread::sleep_for(20ms);
    }
}

int openTerminalNonBlocking(int fd) {
    if (fd < 0 || isatty(fd) != 1) return -1;
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // Opening the descriptor's own entry opens the device again, whatever
    // name it has here; its name is the way where /proc is not there.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = ::open(path, flags);
    if (own < 0) {
        char name[256];
        if (ttyname_r(fd, name, sizeof name) == 0) own = ::open(name, flags);
    }
    if (own >= 0 && isatty(own) != 1) {
        ::close(own);
        own = -1;
    }
    return own;
}

bool writeWithin(int fd, std::string_view data, std::chrono::milliseconds limit) {
    const std::int64_t end = monotonicMs() + limit.count();
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const std::int64_t left = end - monotonicMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

bool writeAllWithin(int fd, std::string_view data, std::chrono::milliseconds limit) {
    const int own = openTerminalNonBlocking(fd);
    if (own < 0) return writeAll(fd, data);
    const bool ok = writeWithin(own, data, limit);
    ::close(own);
    return ok;
}

}  // namespace tarnel::sys
