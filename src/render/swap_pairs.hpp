#pragma once
// The swap pair memory: a swap's tx id to its pair text ("BTC -> USDC"), so
// that later events of a swap that omit the assets still show the pair.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnel::render {

class SwapPairs {
public:
    // Swaps that never complete would otherwise stay for the life of the
    // program; past this many, the entry written longest ago goes first.
    static constexpr std::size_t defaultCapacity = 20000;
    // The feed chooses the sizes too: a real id is 64 hex characters and a
    // pair two short asset names ("AVAX~USDC -> BASE~USDC" is 22 bytes).
    // An id or a pair longer than this is never kept, so each entry has room
    // of a fixed size: a full memory of the default capacity holds under
    // 4 MiB (20,000 entries of 192 bytes and a table of 65,536 slots).
    static constexpr std::size_t maxIdBytes = 128;
    static constexpr std::size_t maxPairBytes = 48;

    // A capacity of 0 keeps nothing.
    explicit SwapPairs(std::size_t capacity = defaultCapacity);

    // One owner: the memory is moved at most, and one moved from is empty.
    SwapPairs(const SwapPairs&) = delete;
    SwapPairs& operator=(const SwapPairs&) = delete;
    SwapPairs(SwapPairs&& other) noexcept;
    SwapPairs& operator=(SwapPairs&& other) noexcept;

    // Writes (or rewrites, which counts as the newest write) an entry. An id
    // past maxIdBytes is not kept; a pair past maxPairBytes is not either,
    // and the id's older entry goes with it: the later events of the swap
    // must not show a pair the feed has since replaced.
    void set(std::string_view txId, std::string_view pair);
    // The pair, valid until the memory next changes. An id past maxIdBytes
    // is never there, and is not looked at.
    std::optional<std::string_view> get(std::string_view txId) const;
    void remove(std::string_view txId);
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    // Room of a fixed size, in place: an entry removed or evicted is written
    // again as it is, so a memory that has filled up writes without
    // allocating, and nothing the feed sends makes an entry larger.
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t older = none, newer = none;  // the write order; the free list uses `newer`
        std::uint8_t idSize = 0, pairSize = 0;
        char id[maxIdBytes];
        char pair[maxPairBytes];

        std::string_view idText() const { return {id, idSize}; }
        std::string_view pairText() const { return {pair, pairSize}; }
    };

    std::uint32_t hashOf(std::string_view txId) const;
    // Where txId's entry is in slots_, or where it would go: an empty slot.
    std::size_t find(std::string_view txId, std::uint32_t hash) const;
    void unlink(std::uint32_t e);
    void erase(std::size_t slot);
    void grow();
    std::uint32_t newEntry();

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
