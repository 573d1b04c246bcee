#include "render/assets.hpp"

namespace tarnel::render {

std::string_view cutAtDash(std::string_view s) {
    const std::size_t dash = s.find('-');
    return dash == std::string_view::npos || dash == 0 ? s : s.substr(0, dash);
}

std::string shortAsset(std::string_view asset) {
    std::string out;
    appendShortAsset(out, asset);
    return out;
}

void appendShortAsset(std::string& out, std::string_view asset) {
    if (asset.empty()) {
        out += '?';
    } else if (const std::size_t tilde = asset.find('~'); tilde != std::string_view::npos) {
        out += asset.substr(0, tilde + 1);
        out += cutAtDash(asset.substr(tilde + 1));
    } else {
        if (const std::size_t dot = asset.find('.'); dot != std::string_view::npos) asset.remove_prefix(dot + 1);
        out += cutAtDash(asset);
    }
}

std::string shortAmount(std::string_view amount) {
    std::string out;
    appendShortAmount(out, amount);
    return out;
}

void appendShortAmount(std::string& out, std::string_view amount) {
    constexpr std::size_t decimals = 8;
    if (amount.empty() || amount == "0") {
        out += '0';
    } else if (amount.size() <= decimals) {
        out += "0.";
        out.append(decimals - amount.size(), '0');
        out += amount;
    } else {
        const std::size_t point = amount.size() - decimals;
        out += amount.substr(0, point);
        out += '.';
        out += amount.substr(point, 2);
    }
}

}  // namespace tarnel::render
