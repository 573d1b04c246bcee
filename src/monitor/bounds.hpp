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

// What one stored event holds: its record and the room of its four texts.
std::size_t storedBytes(const tarnel::render::rendered& r);

// The stored list's bytes, kept as intake appends and trims, so that an
// event costs one entry's sum. A list that changed some other way (emptied
// by "c", or set by a test) is counted again from its entries.
class ListBytes {
public:
    std::size_t total() const { return bytes_; }
    // The list has just had one entry appended.
    void appended(const std::vector<tarnel::render::rendered>& events);
    void recount(const std::vector<tarnel::render::rendered>& events);

private:
    std::size_t bytes_ = 0;
    std::size_t entries_ = 0;  // how many entries bytes_ counts
};

// After an append: 2001 entries become 1501; then, over eventBudget, the
// oldest go until the rest is under trimmedBudget. The newest always stays.
void trimList(std::vector<tarnel::render::rendered>& events, ListBytes& bytes);

}  // namespace tarnel::monitor
