#pragma once
// The bounds of the stored list. A count bounds nothing when each entry's
// size comes from the feed (2000 events whose lines are near 1 MiB held
// gigabytes), so the list keeps within a number of bytes as well.

#include <cstddef>
#include <vector>

#include "render/render.hpp"

namespace tarnel::monitor {

// The stored list never holds more than this; past it the oldest trimBlock
// entries go at once, so removal happens once every trimBlock events.
inline constexpr std::size_t maxEvents = 2000;
inline constexpr std::size_t trimBlock = 500;

// Nor more bytes than this (storedBytes of every entry). An append that takes
// it over drops the oldest entries, in one erase, until the list is under
// trimmedBudget, so that removal stays rare there too. Events of a few
// hundred bytes never meet it: 2000 of them take a few MB.
inline constexpr std::size_t eventBudget = std::size_t{64} << 20;
inline constexpr std::size_t trimmedBudget = eventBudget / 4 * 3;

// What one stored event holds: its record and its four texts. (Each text
// is made at its size: the line is copied out at its length, the payload is
// the envelope's copy.)
inline std::size_t storedBytes(const tarnel::render::rendered& r) {
    return sizeof r + r.line.size() + r.raw.size() + r.channel.size() + r.typ.size();
}

// The stored list's bytes as intake sees them, so that an event costs one
// entry's sum: not less than what the list holds, and exactly that once
// counted again. Entries dropped by the count rule stay in the sum until it
// passes the budget, and only then is the list counted again (about once
// every hundred thousand events of a few hundred bytes). A list whose
// length changed other than by append and trim (emptied by "c", or set by a
// test) is counted again at the next append.
class ListBytes {
public:
    std::size_t total() const { return bytes_; }
    // The list has just had one entry appended.
    void appended(const std::vector<tarnel::render::rendered>& events) {
        if (events.size() != entries_ + 1) {
            recount(events);
            return;
        }
        bytes_ += storedBytes(events.back());
        ++entries_;
    }
    // The oldest n entries went; their bytes stay counted.
    void dropped(std::size_t n) { entries_ -= n; }
    void recount(const std::vector<tarnel::render::rendered>& events);

private:
    std::size_t bytes_ = 0;
    std::size_t entries_ = 0;  // how many entries the list has, as far as bytes_ knows
};

// After an append: 2001 entries become 1501; then, over eventBudget, the
// oldest go until the rest is under trimmedBudget. The newest always stays.
void trimToBudget(std::vector<tarnel::render::rendered>& events, ListBytes& bytes);
inline void trimList(std::vector<tarnel::render::rendered>& events, ListBytes& bytes) {
    if (events.size() > maxEvents) {
        events.erase(events.begin(), events.begin() + trimBlock);
        bytes.dropped(trimBlock);
    }
    if (bytes.total() > eventBudget) trimToBudget(events, bytes);
}

}  // namespace tarnel::monitor
