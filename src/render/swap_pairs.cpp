#include "render/swap_pairs.hpp"

#include <utility>

namespace tarnel::render {

SwapPairs::SwapPairs(std::size_t capacity) : capacity_(capacity) {}

void SwapPairs::set(std::string_view txId, std::string_view pair) {
    if (const auto found = index_.find(txId); found != index_.end()) {
        found->second->pair.assign(pair);
        order_.splice(order_.end(), order_, found->second);
        return;
    }
    if (capacity_ == 0) return;
    if (order_.size() == capacity_) {
        index_.erase(order_.front().txId);
        order_.pop_front();
    }
    order_.push_back(Entry{std::string(txId), std::string(pair)});
    const auto last = std::prev(order_.end());
    index_.emplace(last->txId, last);
}

std::optional<std::string_view> SwapPairs::get(std::string_view txId) const {
    const auto found = index_.find(txId);
    if (found == index_.end()) return std::nullopt;
    return found->second->pair;
}

void SwapPairs::remove(std::string_view txId) {
    const auto found = index_.find(txId);
    if (found == index_.end()) return;
    const auto entry = found->second;
    index_.erase(found);
    order_.erase(entry);
}

std::size_t SwapPairs::size() const { return order_.size(); }

}  // namespace tarnel::render
