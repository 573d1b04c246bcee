#pragma once
// The short forms of assets and amounts as texts of their own, for tests
// that compare them or build expected lines from them.

#include <string>
#include <string_view>

#include "render/assets.hpp"

namespace tarnel::render::testing {

inline std::string shortAsset(std::string_view asset) {
    std::string out;
    render::shortAsset(out, asset);
    return out;
}

inline std::string shortAmount(std::string_view amount) {
    std::string out;
    render::shortAmount(out, amount);
    return out;
}

}  // namespace tarnel::render::testing
