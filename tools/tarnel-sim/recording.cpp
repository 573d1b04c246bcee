/*
 * A bounded cache of recordings by stream key. Once maxEntries is reached, the oldest key inserted
 * is evicted first; lookups do not change that order.
 */
#include "tarnel-sim/recording.hpp"

#include <algorithm>

namespace tarnel::sim {

std::shared_ptr<const Recording> RecordingCache::find(const StreamKey& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void RecordingCache::keep(const StreamKey& key, std::shared_ptr<const Recording> recording) {
    // A repeated key keeps the first recording and its place in the order.
    if (entries_.count(key)) return;
    if (order_.size() == maxEntries) {
        entries_.erase(order_.front());
        order_.erase(order_.begin());
    }
    entries_.emplace(key, std::move(recording));
    order_.push_back(key);
}

}  // namespace tarnel::sim
