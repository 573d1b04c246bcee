#include "tarnel-sim/server/recording.hpp"

#include <algorithm>

namespace tarnel::sim::server {

void Recording::add(std::string_view frame, double at) {
    if (blocks_.empty() || blocks_.back().size() + frame.size() > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(blockBytes, frame.size()));
    }
    std::string& block = blocks_.back();
    events_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size()),
                       static_cast<std::uint32_t>(frame.size()), at});
    block += frame;
    bytes_ += frame.size();
}

std::string_view Recording::frame(std::size_t i) const {
    const Event& e = events_[i];
    return std::string_view(blocks_[e.block]).substr(e.begin, e.size);
}

std::shared_ptr<const Recording> RecordingCache::find(const StreamKey& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void RecordingCache::keep(const StreamKey& key, std::shared_ptr<const Recording> recording) {
    if (entries_.count(key)) return;
    if (order_.size() == maxEntries) {
        entries_.erase(order_.front());
        order_.erase(order_.begin());
    }
    entries_.emplace(key, std::move(recording));
    order_.push_back(key);
}

}  // namespace tarnel::sim::server
