#pragma once
// The swap pair memory: a swap's tx id to its pair text ("BTC -> USDC"), so
// that later events of a swap that omit the assets still show the pair.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::render {

class SwapPairs {
public:
    // Swaps that never complete would otherwise stay for the life of the
    // program; past this many, the entry written longest ago goes first.
    static constexpr std::size_t defaultCapacity = 20000;

    explicit SwapPairs(std::size_t capacity = defaultCapacity);

    // Writes (or rewrites, which counts as the newest write) an entry.
    void set(std::string_view txId, std::string pair);
    std::optional<std::string_view> get(std::string_view txId) const;
    void remove(std::string_view txId);
    std::size_t size() const;

private:
    std::size_t capacity_;
    // Implementation's choice; lookups must not copy the id.
};

}  // namespace tarnel::render
