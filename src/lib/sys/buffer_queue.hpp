#pragma once
// Byte buffers handed from one thread to another, in order, bounded in the
// bytes they hold. The buffers live in the queue's slots and go round: the
// producer fills a slot in place, the consumer reads it there and gives it
// back, and the room a buffer grew to is kept for the next fill, so that a
// steady stream allocates nothing.
//
// One producer thread and one consumer thread. Handing a buffer over costs
// two atomic stores when neither side sleeps; a side that waits sleeps on a
// condition variable and is woken only when it asked to be. The producer
// wakes a sleeping consumer in flush(), not for every buffer, so that a
// burst of buffers read from one chunk of the socket costs one wake-up.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarnel::sys {

class BufferQueue {
public:
    // slots: how many buffers there are (rounded up to a power of two), so
    // at most that many wait at once. bound: the bytes all buffers may hold
    // on the heap in all (their capacity, not their size: a buffer that once
    // held a large message keeps its room), counted whether a buffer waits,
    // is with the consumer or is idle. The producer does not start a buffer
    // while more is held and some are waiting, and the consumer frees a
    // buffer it gives back while more is held, so what the buffers hold
    // stays under bound plus the one buffer being filled. A buffer larger
    // than the bound still passes when nothing else waits.
    BufferQueue(std::size_t slots, std::size_t bound);
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    // The producer's side.
    //
    // The next buffer to fill, empty, with the room it had. Waits while every
    // slot is taken, or while the buffers hold more than the bound and some
    // wait. nullptr once the consumer has left.
    std::string* claim();
    // Hands the claimed buffer to the consumer, who may not see it until the
    // next flush().
    void publish();
    // Wakes the consumer if it sleeps: call it before the producer waits for
    // anything else (claim and finish flush by themselves).
    void flush();
    // No more buffers come: the consumer takes those waiting, then sees the end.
    void finish();

    // The consumer's side.
    //
    // Waits for buffers: how many wait (at least one), oldest first, or 0
    // once the producer has finished and every buffer has been taken. The
    // buffers stay the consumer's until it gives them back.
    std::size_t wait();
    // The i-th of the buffers wait() counted.
    std::string& at(std::size_t i) { return slots_[(head_.load(std::memory_order_relaxed) + i) & mask_]; }
    // Gives the oldest n back to be filled again.
    void release(std::size_t n);
    // Takes no more: a claim waiting or to come returns nullptr.
    void leave();

    // Whether the consumer sleeps in wait() (or is about to) for want of
    // buffers: a snapshot, for a caller that treats an idle consumer
    // differently from a busy one. Any thread.
    bool consumerWaits() const { return consumerSleeps_.load(); }

    // The bytes the buffers hold on the heap now.
    std::size_t held() const { return static_cast<std::size_t>(held_.load()); }

private:
    bool roomFor(std::uint64_t tail) const;

    std::vector<std::string> slots_;
    const std::uint64_t mask_;
    const std::int64_t bound_;

    // head_: the oldest buffer the consumer has not given back, advanced by
    // the consumer; tail_: the next to be claimed, advanced by the producer.
    // A slot in [head_, tail_) is the consumer's, any other the producer's;
    // each index is stored after the slots it hands over are done with.
    // Each on a cache line of its own: the one side writes it for every
    // buffer, and the other side's stores must not take the line away.
    alignas(64) std::atomic<std::uint64_t> head_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    alignas(64) std::atomic<std::int64_t> held_{0};
    alignas(64) std::int64_t claimedHeld_ = 0;  // the producer's: what the claimed buffer held before the fill

    alignas(64) std::atomic<bool> finished_{false};
    std::atomic<bool> left_{false};

    // A side that is about to sleep says so before it looks again at what it
    // waits for; the other side looks at the flag after its store, so one of
    // them always sees the other (both sequentially consistent).
    std::mutex mu_;
    std::condition_variable producerWakes_;
    std::condition_variable consumerWakes_;
    std::atomic<bool> producerSleeps_{false};
    std::atomic<bool> consumerSleeps_{false};
};

}  // namespace tarnel::sys
