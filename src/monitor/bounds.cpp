#include "monitor/bounds.hpp"

namespace tarnel::monitor {

std::size_t storedBytes(const tarnel::render::rendered& r) {
    return sizeof r + r.line.capacity() + r.raw.capacity() + r.channel.capacity() + r.typ.capacity();
}

void ListBytes::appended(const std::vector<tarnel::render::rendered>& events) {
    if (events.size() != entries_ + 1) {
        recount(events);
        return;
    }
    bytes_ += storedBytes(events.back());
    entries_ = events.size();
}

void ListBytes::recount(const std::vector<tarnel::render::rendered>& events) {
    bytes_ = 0;
    for (const auto& e : events) bytes_ += storedBytes(e);
    entries_ = events.size();
}

void trimList(std::vector<tarnel::render::rendered>& events, ListBytes& bytes) {
    if (events.size() > maxEvents) {
        events.erase(events.begin(), events.begin() + trimBlock);
        bytes.recount(events);
    }
    if (bytes.total() <= eventBudget) return;
    // Counted again from the entries before any goes: an entry replaced in
    // place would not show in the running sum.
    bytes.recount(events);
    std::size_t left = bytes.total();
    if (left <= eventBudget) return;
    std::size_t drop = 0;
    while (left > trimmedBudget && drop + 1 < events.size()) left -= storedBytes(events[drop++]);
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(drop));
    bytes.recount(events);
}

}  // namespace tarnel::monitor
