#include "feed/batch.hpp"

#include <utility>

namespace tarnel::feed {

eventBatchMsg::eventBatchMsg(const eventBatchMsg& other) {
    if (!other.batch_) return;
    // Each event's scan follows its own bytes when it is asked for.
    batch_ = new Batch(*other.batch_);
}

eventBatchMsg::~eventBatchMsg() {
    if (batch_) BatchPool::giveBack(batch_);
}

void eventBatchMsg::add(const event& e) {
    std::vector<eventMsg>& room = batch_->room;
    if (batch_->size == room.size()) room.emplace_back();
    eventMsg& m = room[batch_->size++];
    // Assigned, not made anew: each string and the scan's members keep the
    // room an earlier event left them.
    m.channel.assign(e.Channel.view);
    m.type.assign(e.Type.view);
    m.data.assign(e.Data.bytes());
    m.scan = e.Data;
    m.scan.moveTo(m.data.data());
    m.scanned = true;
    batch_->weight += m.channel.size() + m.type.size() + m.data.size();
}

eventBatchMsg BatchPool::take() {
    std::unique_ptr<Batch> batch;
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            batch = std::move(free_.back());
            free_.pop_back();
        }
    }
    if (!batch) batch = std::make_unique<Batch>();
    batch->home = shared_from_this();
    return eventBatchMsg(batch.release());
}

void BatchPool::giveBack(Batch* given) {
    std::unique_ptr<Batch> batch(given);
    // The batch's hold on its pool ends here; this may be the last, when the
    // reader has ended: the pool goes then, with the batches it kept.
    const std::shared_ptr<BatchPool> home = std::move(batch->home);
    if (!home) return;
    for (std::size_t i = 0; i < batch->size; ++i) {
        eventMsg& m = batch->room[i];
        if (m.data.capacity() > keptBytes || m.scan.members().size() > keptMembers) {
            // Swapped out: an assignment of an empty string would keep the room.
            eventMsg fresh;
            std::swap(m, fresh);
        }
    }
    batch->size = 0;
    batch->weight = 0;
    std::lock_guard lock(home->mutex_);
    if (home->free_.size() < kept) home->free_.push_back(std::move(batch));
    // else the batch goes, after the lock
}

}  // namespace tarnel::feed
