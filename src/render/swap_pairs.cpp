#include "render/swap_pairs.hpp"

#include <chrono>
#include <cstring>
#include <exception>
#include <random>
#include <utility>

namespace tarnel::render {

namespace {

// Tx ids come from the feed: the hash takes a seed of the process's own, so
// that no feed can choose ids that all land in one run of the table.
std::uint64_t processSeed() {
    static const std::uint64_t seed = [] {
        // The clock and an address stand in on a system without a source
        // of random numbers, where random_device throws.
        std::uint64_t fallback =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            reinterpret_cast<std::uintptr_t>(&fallback);
        try {
            std::random_device device;
            return (std::uint64_t{device()} << 32) ^ device();
        } catch (const std::exception&) {
            return fallback;
        }
    }();
    return seed;
}

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;

std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * multiplier;
    return h ^ (h >> 29);
}

// Text into an entry's room, which the caller has checked it fits; its size.
// An empty view's data may be null, which memcpy must not be given.
std::uint8_t put(char* room, std::string_view text) {
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    return static_cast<std::uint8_t>(text.size());
}

}  // namespace

SwapPairs::SwapPairs(std::size_t capacity) : capacity_(capacity), seed_(processSeed()) {}

SwapPairs::SwapPairs(SwapPairs&& other) noexcept : capacity_(other.capacity_), seed_(other.seed_) {
    *this = std::move(other);
}

SwapPairs& SwapPairs::operator=(SwapPairs&& other) noexcept {
    if (this == &other) return *this;
    capacity_ = other.capacity_;
    seed_ = other.seed_;
    size_ = std::exchange(other.size_, 0);
    oldest_ = std::exchange(other.oldest_, none);
    newest_ = std::exchange(other.newest_, none);
    free_ = std::exchange(other.free_, none);
    entries_ = std::move(other.entries_);
    slots_ = std::move(other.slots_);
    other.entries_.clear();
    other.slots_.clear();
    return *this;
}

static_assert(SwapPairs::maxIdBytes <= UINT8_MAX && SwapPairs::maxPairBytes <= UINT8_MAX,
              "an entry keeps its sizes in a byte each");

// 32 bits, kept in each entry: the home slot of every table that 32-bit
// indices can fill, and a first test before the ids are compared.
std::uint32_t SwapPairs::hashOf(std::string_view txId) const {
    std::uint64_t h = seed_ ^ (txId.size() * multiplier);
    const char* p = txId.data();
    std::size_t n = txId.size();
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix(h, word);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = mix(h, word);
    }
    h = mix(h, seed_);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t SwapPairs::find(std::string_view txId, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t e = slots_[slot];
        if (e == none) return slot;
        if (entries_[e].hash == hash && entries_[e].idText() == txId) return slot;
    }
}

std::optional<std::string_view> SwapPairs::get(std::string_view txId) const {
    // An id too long to be kept is not hashed: it may be a megabyte.
    if (size_ == 0 || txId.size() > maxIdBytes) return std::nullopt;
    const std::uint32_t e = slots_[find(txId, hashOf(txId))];
    if (e == none) return std::nullopt;
    return entries_[e].pairText();
}

void SwapPairs::set(std::string_view txId, std::string_view pair) {
    if (capacity_ == 0 || txId.size() > maxIdBytes) return;
    if (pair.size() > maxPairBytes) {
        remove(txId);
        return;
    }
    if (slots_.empty()) grow();
    const std::uint32_t hash = hashOf(txId);
    std::size_t slot = find(txId, hash);
    std::uint32_t e = slots_[slot];
    if (e != none) {
        entries_[e].pairSize = put(entries_[e].pair, pair);
        if (e == newest_) return;
        unlink(e);
    } else {
        if (size_ == capacity_) {
            erase(find(entries_[oldest_].idText(), entries_[oldest_].hash));
            slot = find(txId, hash);
        } else if (2 * (size_ + 1) > slots_.size()) {
            grow();
            slot = find(txId, hash);
        }
        e = newEntry();
        Entry& entry = entries_[e];
        entry.idSize = put(entry.id, txId);
        entry.pairSize = put(entry.pair, pair);
        entry.hash = hash;
        slots_[slot] = e;
        ++size_;
    }
    // The newest write goes last.
    entries_[e].older = newest_;
    entries_[e].newer = none;
    if (newest_ != none) entries_[newest_].newer = e;
    newest_ = e;
    if (oldest_ == none) oldest_ = e;
}

// A free entry, or a new one. The room of `capacity` entries is taken at
// the first write, once: it never moves, so there is never an old room
// beside a new one, and its pages are touched only as entries fill them.
std::uint32_t SwapPairs::newEntry() {
    if (free_ != none) {
        const std::uint32_t e = free_;
        free_ = entries_[e].newer;
        return e;
    }
    if (entries_.capacity() < capacity_) entries_.reserve(capacity_);
    entries_.emplace_back();
    return static_cast<std::uint32_t>(entries_.size() - 1);
}

void SwapPairs::remove(std::string_view txId) {
    if (size_ == 0 || txId.size() > maxIdBytes) return;
    const std::size_t slot = find(txId, hashOf(txId));
    if (slots_[slot] != none) erase(slot);
}

void SwapPairs::unlink(std::uint32_t e) {
    Entry& entry = entries_[e];
    (entry.older != none ? entries_[entry.older].newer : oldest_) = entry.newer;
    (entry.newer != none ? entries_[entry.newer].older : newest_) = entry.older;
}

// Takes the entry at `slot` out of the order and the table, and closes the
// gap: later entries of the same run move back, so a probe never stops at a
// hole in the middle of its run.
void SwapPairs::erase(std::size_t slot) {
    const std::uint32_t e = slots_[slot];
    unlink(e);
    entries_[e].newer = free_;
    free_ = e;
    --size_;

    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
        const std::uint32_t moved = slots_[next];
        if (moved == none) break;
        const std::size_t home = entries_[moved].hash & mask;
        // The entry may fill the hole when its home is not in (hole, next].
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots_[hole] = moved;
            hole = next;
        }
    }
    slots_[hole] = none;
}

void SwapPairs::grow() {
    const std::size_t size = slots_.empty() ? 64 : 2 * slots_.size();
    slots_.assign(size, none);
    const std::size_t mask = size - 1;
    for (std::uint32_t e = oldest_; e != none; e = entries_[e].newer) {
        std::size_t slot = entries_[e].hash & mask;
        while (slots_[slot] != none) slot = (slot + 1) & mask;
        slots_[slot] = e;
    }
}

}  // namespace tarnel::render
