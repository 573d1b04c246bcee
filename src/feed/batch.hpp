#pragma once
// Events the reader hands the loop together: those it decoded one after
// another while the next message had already come, in one post rather than
// one each. The loop takes them in, in order, one by one, as if each had
// come alone. A batch's room goes back to its reader once the loop is done
// with it, and is filled again: a reader that keeps up with the feed takes
// nothing from the heap for the messages it posts.

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "feed/connect.hpp"
#include "feed/event.hpp"

namespace tarnel::feed {

class BatchPool;

// The room of one batch: its first `size` messages hold events, the rest are
// room kept from earlier batches.
struct Batch {
    std::vector<eventMsg> room;
    std::size_t size = 0;
    std::size_t weight = 0;  // the bytes its events hold, as the mailbox weighs them
    // Where it goes back once taken in; none for a batch in the pool.
    std::shared_ptr<BatchPool> home;
};

// The message: one batch, held alone. The size of a pointer, so that a
// message carries it in place, without an allocation of its own. Moving it
// hands the batch on; a copy (nothing copies a message on its way to the
// loop) is a batch of its own with the same events. Its end gives the batch
// back to its pool, on whichever thread that happens.
class eventBatchMsg {
public:
    eventBatchMsg() = default;
    eventBatchMsg(const eventBatchMsg& other);
    eventBatchMsg(eventBatchMsg&& other) noexcept : batch_(other.batch_) { other.batch_ = nullptr; }
    eventBatchMsg& operator=(eventBatchMsg other) noexcept {
        std::swap(batch_, other.batch_);
        return *this;
    }
    ~eventBatchMsg();

    // The events, oldest first; the loop may move their payloads out.
    std::span<eventMsg> events() const {
        return batch_ ? std::span<eventMsg>(batch_->room.data(), batch_->size) : std::span<eventMsg>();
    }
    std::size_t size() const { return batch_ ? batch_->size : 0; }
    std::size_t weight() const { return batch_ ? batch_->weight : 0; }
    bool empty() const { return size() == 0; }
    // Whether the reader posts it now whatever follows: a batch is at most
    // maxEvents events, and goes once its events hold maxWeight bytes.
    bool full() const { return size() >= maxEvents || weight() >= maxWeight; }

    // The envelope as the next event: its texts and payload copied into the
    // room, its scan carried along (as eventMsgOf does). Only on a batch
    // taken from a pool and not moved from.
    void add(const event& e);

    static constexpr std::size_t maxEvents = 64;
    static constexpr std::size_t maxWeight = std::size_t{1} << 20;

private:
    friend class BatchPool;
    explicit eventBatchMsg(Batch* batch) : batch_(batch) {}
    Batch* batch_ = nullptr;
};

// One reader's batches, given back by the loop and filled again. Shared by
// the reader and every batch out of it, so that either may end first: made
// with std::make_shared, never on its own.
class BatchPool : public std::enable_shared_from_this<BatchPool> {
public:
    // So many batches are kept for reuse; one given back beyond that goes.
    // The mailbox holds a few batches waiting at most (it counts their
    // events), the reader fills one and the loop takes one in.
    static constexpr std::size_t kept = 8;
    // A message's room is kept only up to a short payload and a few members;
    // beyond, it goes with its batch's return, and a rare long payload does
    // not keep its bytes for the rest of the run.
    static constexpr std::size_t keptBytes = 4096;
    static constexpr std::size_t keptMembers = 64;

    BatchPool() { free_.reserve(kept); }

    // An empty batch, whose room is one given back when there is one.
    eventBatchMsg take();

    // The payload for a record that keeps it: short bytes copied, so that
    // the message keeps its room for the next batch; long ones handed over,
    // since their room would not be kept anyway.
    static std::string takePayload(eventMsg& m) {
        return m.data.size() > keptBytes ? std::move(m.data) : std::string(m.data);
    }

private:
    friend class eventBatchMsg;
    static void giveBack(Batch* batch);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Batch>> free_;
};

}  // namespace tarnel::feed
