#include "lib/tui/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "lib/tui/terminal.hpp"

namespace tarnel::tui {

namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// The crashes, then every other signal whose default action ends the
// process, sent to kill it; SIGKILL alone cannot be caught.
constexpr int fatal[] = {
    SIGSEGV,   SIGABRT, SIGBUS, SIGFPE,  SIGILL,  SIGQUIT,   SIGUSR1, SIGUSR2,
    SIGALRM,   SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// One pipe for the life of the process: a handler that runs while a program
// ends never writes to a descriptor that was closed and reused.
int pipeFds[2] = {-1, -1};
std::atomic<int> pipeWrite{-1};

void onSignal(int signo) {
    const int savedErrno = errno;
    const int fd = pipeWrite.load();
    if (fd >= 0) {
        const unsigned char b = static_cast<unsigned char>(signo);
        // A full pipe already holds enough to wake the loop.
        [[maybe_unused]] const ssize_t n = write(fd, &b, 1);
    }
    errno = savedErrno;
}

void onFatal(int signo) {
    Terminal::restore();
    signal(signo, SIG_DFL);
    raise(signo);  // delivered when this handler returns
}

sigset_t watchedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : watched) sigaddset(&set, s);
    return set;
}

}  // namespace

SignalWatch::~SignalWatch() { stop(); }

std::string SignalWatch::start() {
    if (started_) return {};
    static std::once_flag once;
    static int pipeError = 0;
    std::call_once(once, [] {
        if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) pipeError = errno;
    });
    if (pipeError != 0) return std::string("signal pipe: ") + std::strerror(pipeError);
    take();  // whatever a program before this one left unread
    pipeWrite.store(pipeFds[1]);

    // The loop thread must hear of them even if the process blocked them (a
    // signal task started before).
    sigset_t all = watchedSet();
    for (int s : fatal) sigaddset(&all, s);
    pthread_sigmask(SIG_UNBLOCK, &all, &oldMask_);

    stack_.assign(64 * 1024, 0);
    stack_t stack{};
    stack.ss_sp = stack_.data();
    stack.ss_size = stack_.size();
    sigaltstack(&stack, &oldStack_);

    auto install = [this](int signo, void (*handler)(int), int flags) {
        struct sigaction was {};
        sigaction(signo, nullptr, &was);
        if (was.sa_handler == SIG_IGN && signo != SIGWINCH && signo != SIGCONT) return;
        struct sigaction act {};
        act.sa_handler = handler;
        act.sa_flags = flags;
        sigemptyset(&act.sa_mask);
        sigaction(signo, &act, nullptr);
        old_.emplace_back(signo, was);
    };
    for (int s : watched) install(s, onSignal, SA_RESTART);
    for (int s : fatal) install(s, onFatal, SA_ONSTACK);
    started_ = true;
    return {};
}

void SignalWatch::stop() {
    if (!started_) return;
    started_ = false;
    for (auto it = old_.rbegin(); it != old_.rend(); ++it) sigaction(it->first, &it->second, nullptr);
    old_.clear();
    pipeWrite.store(-1);
    sigaltstack(&oldStack_, nullptr);
    stack_.clear();
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

int SignalWatch::fd() const { return pipeFds[0]; }

std::vector<int> SignalWatch::take() {
    std::vector<int> signals;
    unsigned char buf[64];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (std::find(signals.begin(), signals.end(), buf[i]) == signals.end()) signals.push_back(buf[i]);
        }
    }
    return signals;
}

void SignalWatch::suspend() {
    struct sigaction ours {
    }, dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

QuietSignals::QuietSignals() {
    const sigset_t set = watchedSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

QuietSignals::~QuietSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace tarnel::tui
