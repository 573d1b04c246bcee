/*
 * Posts are appended to one deque under a mutex, together with their declared bytes and counts.
 * The first post after a take writes a single byte to a non-blocking pipe, which the loop polls.
 * take drains that pipe, swaps out the whole deque and wakes any producers blocked on space_.
 * close empties the queue and releases those waiters, and every later post returns without
 * queuing.
 */
#include "lib/tui/mailbox.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tarnel::tui {

Mailbox::Mailbox() {
    // On failure both ends stay -1, so post skips the wake byte and take skips the drain.
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

Mailbox::~Mailbox() {
    for (int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

void Mailbox::post(Msg msg, std::size_t weight, std::size_t count) {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() != loopThread_) {
        space_.wait(lock, [&] { return closed_ || roomFor(weight, count); });
    }
    if (closed_) return;
    queue_.push_back(std::move(msg));
    bytes_ += weight;
    count_ += count;
    // woken_ keeps one byte in the pipe per take: ten posts between two takes write one byte.
    if (!woken_ && wake_[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
        woken_ = true;
    }
}

bool Mailbox::roomFor(std::size_t weight, std::size_t count) const {
    if (queue_.empty()) return true;
    // bytes_ and count_ may be past the bound: the loop's own posts and a
    // heavy message into an empty queue go in regardless.
    return count_ <= limit && count <= limit - count_ && bytes_ <= byteLimit && weight <= byteLimit - bytes_;
}

void Mailbox::setLoopThread(std::thread::id id) {
    std::lock_guard lock(mutex_);
    loopThread_ = id;
}

void Mailbox::take(std::deque<Msg>& out) {
    {
        std::lock_guard lock(mutex_);
        char buf[16];
        // Reads until the non-blocking pipe is empty, so the next poll does not wake again for
        // posts this take already collects.
        while (wake_[0] >= 0 && ::read(wake_[0], buf, sizeof buf) > 0) {
        }
        woken_ = false;
        out.swap(queue_);
        bytes_ = 0;
        count_ = 0;
    }
    space_.notify_all();
}

void Mailbox::close() {
    std::deque<Msg> dropped;  // destroyed outside the lock
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
        bytes_ = 0;
        count_ = 0;
    }
    // Each post waiting for room sees closed_ in its predicate and returns without queuing.
    space_.notify_all();
}

}  // namespace tarnel::tui
