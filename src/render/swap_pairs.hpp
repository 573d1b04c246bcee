#pragma once
// The swap pair memory: a swap's tx id to its pair text ("BTC -> USDC"), so
// that later events of a swap that omit the assets still show the pair.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::render {

class SwapPairs {
public:
    // Swaps that never complete would otherwise stay for the life of the
    // program; past this many, the entry written longest ago goes first.
    static constexpr std::size_t defaultCapacity = 20000;

    // A capacity of 0 keeps nothing.
    explicit SwapPairs(std::size_t capacity = defaultCapacity);

    // One owner: the memory is moved at most, and one moved from is empty.
    SwapPairs(const SwapPairs&) = delete;
    SwapPairs& operator=(const SwapPairs&) = delete;
    SwapPairs(SwapPairs&& other) noexcept;
    SwapPairs& operator=(SwapPairs&& other) noexcept;

    // Writes (or rewrites, which counts as the newest write) an entry.
    void set(std::string_view txId, std::string_view pair);
    std::optional<std::string_view> get(std::string_view txId) const;
    void remove(std::string_view txId);
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    // An entry keeps its strings when it is removed or evicted: the next id
    // written into it reuses their room, so a memory that has filled up
    // writes without allocating.
    struct Entry {
        std::string txId;
        std::string pair;
        std::uint64_t hash = 0;
        std::uint32_t older = none, newer = none;  // the write order; the free list uses `newer`
    };

    std::uint64_t hashOf(std::string_view txId) const;
    // Where txId's entry is in slots_, or where it would go: an empty slot.
    std::size_t find(std::string_view txId, std::uint64_t hash) const;
    void unlink(std::uint32_t e);
    void erase(std::size_t slot);
    void grow();

    std::size_t capacity_;
    std::size_t size_ = 0;
    std::uint64_t seed_;
    std::vector<Entry> entries_;
    std::uint32_t oldest_ = none, newest_ = none, free_ = none;
    // Open addressing, linear probes: an entry's index, or none. At most half
    // full.
    std::vector<std::uint32_t> slots_;
};

}  // namespace tarnel::render
