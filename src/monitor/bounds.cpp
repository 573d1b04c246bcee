#include "monitor/bounds.hpp"

namespace tarnel::monitor {

void ListBytes::recount(const std::vector<tarnel::render::rendered>& events) {
    bytes_ = 0;
    for (const auto& e : events) bytes_ += storedBytes(e);
    entries_ = events.size();
}

void trimToBudget(std::vector<tarnel::render::rendered>& events, ListBytes& bytes) {
    // The sum may still count what went: only the entries say what is held.
    bytes.recount(events);
    std::size_t left = bytes.total();
    if (left <= eventBudget) return;
    std::size_t drop = 0;
    while (left > trimmedBudget && drop + 1 < events.size()) left -= storedBytes(events[drop++]);
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(drop));
    bytes.recount(events);
}

}  // namespace tarnel::monitor
