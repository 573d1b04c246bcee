/*
 * Builds short display forms of feed asset names and of amounts with eight implied decimals.
 * shortAsset keeps a "~" name up to its tilde and otherwise drops the text up to the first dot;
 * both then cut at a dash through cutAtDash. shortAmountTo writes into room the caller gives, and
 * shortAmount calls it first on a 64-byte stack buffer, then on the output string's own tail.
 */
#include "render/assets.hpp"

#include <cstring>

#include "lib/text/short_bytes.hpp"

namespace tarnel::render {

std::string_view cutAtDash(std::string_view s) {
    const std::size_t dash = s.find('-');
    // A dash at the very start keeps the text whole, so "-5" stays "-5" instead of becoming empty.
    return dash == std::string_view::npos || dash == 0 ? s : s.substr(0, dash);
}

void shortAsset(std::string& out, std::string_view asset) {
    if (asset.empty()) {
        out += '?';
    } else if (const std::size_t tilde = asset.find('~'); tilde != std::string_view::npos) {
        // The tilde and all before it are kept as they are; only what follows is cut: "A~B-C"
        // gives "A~B".
        out += asset.substr(0, tilde + 1);
        out += cutAtDash(asset.substr(tilde + 1));
    } else {
        if (const std::size_t dot = asset.find('.'); dot != std::string_view::npos) asset.remove_prefix(dot + 1);
        out += cutAtDash(asset);
    }
}

std::size_t shortAmountTo(char* room, std::size_t size, std::string_view amount) {
    constexpr std::size_t decimals = 8;
    if (amount.empty() || amount == "0") {
        if (size < 1) return 0;
        room[0] = '0';
        return 1;
    }
    // Eight digits or fewer are all fraction: "123" is copied to room+7, the right end of
    // "0.00000000", giving "0.00000123".
    if (amount.size() <= decimals) {
        if (size < decimals + 2) return 0;
        std::memcpy(room, "0.00000000", decimals + 2);
        text::copyShort(room + 2 + decimals - amount.size(), amount.data(), amount.size());
        return decimals + 2;
    }
    // Longer amounts keep every integer digit and two fraction digits, truncated: "123456789" has
    // point 1 and yields "1.23", four bytes.
    const std::size_t point = amount.size() - decimals;
    if (size < point + 3) return 0;
    text::copyShort(room, amount.data(), point);
    room[point] = '.';
    room[point + 1] = amount[point];
    room[point + 2] = amount[point + 1];
    return point + 3;
}

void shortAmount(std::string& out, std::string_view amount) {
    // Written on the stack and appended once; only an amount too long for
    // that room (no real one is) grows the line itself.
    char room[64];
    if (const std::size_t n = shortAmountTo(room, sizeof room, amount); n > 0) {
        out.append(room, n);
        return;
    }
    // Only an amount too long for the 64 stack bytes gets here; the second resize drops the spare
    // tail.
    const std::size_t at = out.size();
    out.resize(at + amount.size() + 3);
    out.resize(at + shortAmountTo(out.data() + at, amount.size() + 3, amount));
}

}  // namespace tarnel::render
