#pragma once
// The visible list: the stored events that pass the channel set, the noise
// switch and the text filter, oldest first. model::filtered (filter.cpp)
// makes it.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "render/render.hpp"

namespace tarnel::monitor {

// Either every stored event (nothing is filtered out, and nothing is
// copied) or the ones picked, by address. Entries are read by position,
// oldest at 0.
class Visible {
public:
    explicit Visible(std::span<const tarnel::render::rendered> all) : all_(all), whole_(true) {}
    explicit Visible(std::vector<const tarnel::render::rendered*> picked) : picked_(std::move(picked)), whole_(false) {}

    std::size_t size() const { return whole_ ? all_.size() : picked_.size(); }
    bool empty() const { return size() == 0; }
    const tarnel::render::rendered& operator[](std::size_t i) const { return whole_ ? all_[i] : *picked_[i]; }

private:
    std::span<const tarnel::render::rendered> all_;
    std::vector<const tarnel::render::rendered*> picked_;
    bool whole_;
};

}  // namespace tarnel::monitor
