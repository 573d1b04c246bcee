#pragma once
// Signals while a program runs. The handlers of the watched signals only
// write the signal's number to a pipe the loop polls; the loop decides what
// each one means. The crash signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL), and every other signal whose default action ends the process
// (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ,
// SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR), cannot wait for the loop: their
// handler gives the terminal back at once (Terminal::restore,
// async-signal-safe) and raises the signal again with its default action,
// so the process still dies of it, as its parent expects.
//
// A watched signal that was ignored when the program started (nohup's
// SIGHUP, SIGINT in a background job, SIGTSTP under a shell without job
// control) stays ignored.

#include <signal.h>

#include <string>
#include <vector>

namespace tarnel::tui {

class SignalWatch {
public:
    SignalWatch() = default;
    ~SignalWatch();  // stop
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Installs the handlers and lets the calling thread (the loop) take the
    // signals. Empty on success.
    std::string start();
    // Puts back the handlers and the mask that were there before.
    void stop();

    // The pipe to poll for reading.
    int fd() const;
    // The signals that arrived since the last call, each once, in order.
    std::vector<int> take();

    // Stops the process as the suspend key does; returns once it continues.
    void suspend();

private:
    bool started_ = false;
    sigset_t oldMask_{};
    std::vector<std::pair<int, struct sigaction>> old_;
    stack_t oldStack_{};
    std::vector<char> stack_;  // for a crash that is a stack overflow
};

// Keeps the watched signals away from the calling thread while it lives:
// threads started meanwhile inherit that, so the handlers run on the loop
// thread alone.
class QuietSignals {
public:
    QuietSignals();
    ~QuietSignals();
    QuietSignals(const QuietSignals&) = delete;
    QuietSignals& operator=(const QuietSignals&) = delete;

private:
    sigset_t old_{};
};

}  // namespace tarnel::tui
