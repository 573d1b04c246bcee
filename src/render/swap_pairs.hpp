#pragma once
// The swap pair memory: a swap's tx id to its pair text ("BTC -> USDC"), so
// that later events of a swap that omit the assets still show the pair.

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnel::render {

class SwapPairs {
public:
    // Swaps that never complete would otherwise stay for the life of the
    // program; past this many, the entry written longest ago goes first.
    static constexpr std::size_t defaultCapacity = 20000;

    // A capacity of 0 keeps nothing.
    explicit SwapPairs(std::size_t capacity = defaultCapacity);

    // The index holds views into the entries, so a copy would point into the
    // original; the memory has one owner and is moved at most.
    SwapPairs(const SwapPairs&) = delete;
    SwapPairs& operator=(const SwapPairs&) = delete;
    SwapPairs(SwapPairs&&) noexcept = default;
    SwapPairs& operator=(SwapPairs&&) noexcept = default;

    // Writes (or rewrites, which counts as the newest write) an entry.
    void set(std::string_view txId, std::string_view pair);
    std::optional<std::string_view> get(std::string_view txId) const;
    void remove(std::string_view txId);
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

private:
    struct Entry {
        std::string txId;
        std::string pair;
    };
    using Order = std::list<Entry>;

    std::size_t capacity_;
    // Oldest write first. List nodes never move, so the index can key on views
    // of their ids, and a lookup by string_view needs no copy of the id.
    Order order_;
    std::unordered_map<std::string_view, Order::iterator> index_;
};

}  // namespace tarnel::render
