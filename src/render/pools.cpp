#include <string>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

std::string poolsBody(std::string_view /*type*/, std::string_view data, style::Profile profile) {
    std::string asset, balanceRune, balanceAsset, status, poolAPY;
    json::Record r;
    r.field("asset", asset)
        .field("balance_rune", balanceRune)
        .field("balance_asset", balanceAsset)
        .field("status", status)
        .field("pool_apy", poolAPY);
    r.decode(data);

    // Pools show the chain too: ETH.USDC, not USDC.
    std::string body = text::padRight(text::sanitize(cutAtDash(asset)), 14);
    body += ' ';
    body += dimStyle.render("R", profile);
    body += text::padRight(text::sanitize(shortAmount(balanceRune)), 14);
    body += ' ';
    body += dimStyle.render("A", profile);
    body += text::padRight(text::sanitize(shortAmount(balanceAsset)), 14);
    if (status != "Available") {
        body += "  ";
        body += warnStyle.render(text::sanitize(status), profile);
    }
    return body;
}

}  // namespace tarnel::render
