#include "lib/sys/write.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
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

}  // namespace tarnel::sys
