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
    // of events waits for the loop rather than piling up. In messages, and in
    // the bytes they declare: 256 messages of a mebibyte each are 256 MiB. A
    // message that carries several (a batch) counts as that many.
    static constexpr std::size_t limit = 256;
    static constexpr std::size_t byteLimit = std::size_t{16} << 20;

    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // The pipe the loop polls; -1 when none could be made (Run fails then).
    int wakeFd() const { return wake_[0]; }

    // Waits while the queue is full: with this one it would hold more than
    // `limit` messages by the counts posted with them, or more than byteLimit
    // bytes by their weights. A message heavier or more numerous than that by
    // itself goes into an empty queue, so that nothing waits for ever. The
    // loop's own thread never waits: it would wait for itself. After close,
    // returns at once and the message is dropped.
    void post(Msg msg, std::size_t weight = 0, std::size_t count = 1);

    // The thread that takes the messages, from the start of the loop.
    void setLoopThread(std::thread::id id);

    // Moves every waiting message to out (empty before), oldest first, and
    // lets the held-back producers go on.
    void take(std::deque<Msg>& out);

    // Posts from now on are dropped at once; those waiting return.
    void close();

private:
    // Under the lock: whether a message of `weight` bytes goes in now.
    bool roomFor(std::size_t weight, std::size_t count) const;

    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Msg> queue_;
    std::size_t bytes_ = 0;  // the weights of what queue_ holds
    std::size_t count_ = 0;  // and their counts
    bool closed_ = false;
    bool woken_ = false;  // a byte is in the pipe that the loop has not read
    std::thread::id loopThread_;
    int wake_[2] = {-1, -1};
};

}  // namespace tarnel::tui
