#include "lib/sys/buffer_queue.hpp"

namespace tarnel::sys {

namespace {

// The room a string has inside itself, asked once at start rather than at
// every call (libstdc++ cannot answer it at compile time under clang).
const std::size_t inlineRoom = std::string().capacity();

// What a string holds on the heap: nothing while it fits its own inline room.
std::int64_t heapBytes(const std::string& s) {
    return s.capacity() > inlineRoom ? static_cast<std::int64_t>(s.capacity() + 1) : 0;
}

std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

BufferQueue::BufferQueue(std::size_t slots, std::size_t bound)
    : slots_(powerOfTwoAtLeast(slots < 1 ? 1 : slots)),
      mask_(slots_.size() - 1),
      bound_(static_cast<std::int64_t>(bound)) {}

bool BufferQueue::roomFor(std::uint64_t tail) const {
    const std::uint64_t head = head_.load();
    if (tail - head > mask_) return false;
    return head == tail || held_.load() <= bound_;
}

std::string* BufferQueue::claim() {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (!roomFor(tail) && !left_.load()) {
        flush();  // what waits is what the consumer must take to make room
        std::unique_lock lock(mu_);
        producerSleeps_.store(true);
        while (!roomFor(tail) && !left_.load()) producerWakes_.wait(lock);
        producerSleeps_.store(false);
    }
    if (left_.load()) return nullptr;
    std::string& s = slots_[tail & mask_];
    s.clear();
    claimedHeld_ = heapBytes(s);
    return &s;
}

void BufferQueue::publish() {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::int64_t grown = heapBytes(slots_[tail & mask_]) - claimedHeld_;
    if (grown != 0) held_.fetch_add(grown);
    tail_.store(tail + 1);
}

void BufferQueue::flush() {
    if (consumerSleeps_.load()) {
        std::lock_guard lock(mu_);
        consumerWakes_.notify_one();
    }
}

void BufferQueue::finish() {
    finished_.store(true);
    std::lock_guard lock(mu_);
    consumerWakes_.notify_one();
}

std::size_t BufferQueue::wait() {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    std::uint64_t tail = tail_.load(std::memory_order_acquire);
    if (tail != head) return static_cast<std::size_t>(tail - head);
    std::unique_lock lock(mu_);
    consumerSleeps_.store(true);
    // The end is looked at after the tail, and the tail read again once the
    // end is seen: the last buffer is published before the end is said.
    while ((tail = tail_.load()) == head) {
        if (finished_.load()) {
            tail = tail_.load();
            break;
        }
        consumerWakes_.wait(lock);
    }
    consumerSleeps_.store(false);
    return static_cast<std::size_t>(tail - head);
}

void BufferQueue::release(std::size_t n) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i) {
        // Over the bound the buffer's room goes: the bound holds however
        // large the messages were that grew the buffers.
        if (held_.load(std::memory_order_relaxed) <= bound_) continue;
        std::string& s = slots_[(head + i) & mask_];
        const std::int64_t bytes = heapBytes(s);
        std::string().swap(s);
        held_.fetch_sub(bytes);
    }
    head_.store(head + n);
    if (producerSleeps_.load()) {
        std::lock_guard lock(mu_);
        producerWakes_.notify_one();
    }
}

void BufferQueue::leave() {
    left_.store(true);
    std::lock_guard lock(mu_);
    producerWakes_.notify_one();
}

}  // namespace tarnel::sys
