#pragma once
// Messages from other threads into the loop: a bounded queue that holds a
// fast producer back, and a pipe that wakes the loop's poll when the queue
// stops being empty (one byte per wake-up, not per message). Shared by the
// program and the tasks it starts, so a task that outlives its program
// still posts into something, and its message is dropped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "lib/tui/program.hpp"

namespace tarnel::tui {

class Mailbox {
public:
    // Bounds the memory a producer can fill while the loop is busy: a burst
    // of events waits for the loop rather than piling up.
    static constexpr std::size_t limit = 256;

    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // The pipe the loop polls; -1 when none could be made (Run fails then).
    int wakeFd() const { return wake_[0]; }

    // Waits while the queue is full, except on the loop's own thread, which
    // would wait for itself. After close, returns at once and the message
    // is dropped.
    void post(Msg msg);

    // The thread that takes the messages, from the start of the loop.
    void setLoopThread(std::thread::id id);

    // Moves every waiting message to out (empty before), oldest first, and
    // lets the held-back producers go on.
    void take(std::deque<Msg>& out);

    // Posts from now on are dropped at once; those waiting return.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Msg> queue_;
    bool closed_ = false;
    bool woken_ = false;  // a byte is in the pipe that the loop has not read
    std::thread::id loopThread_;
    int wake_[2] = {-1, -1};
};

}  // namespace tarnel::tui
