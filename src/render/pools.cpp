#include <string>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

std::string poolsBody(std::string_view /*type*/, const json::Scanned& data, style::Profile profile) {
    json::Text asset, balanceRune, balanceAsset, status, poolAPY;
    json::Record r;
    r.field("asset", asset)
        .field("balance_rune", balanceRune)
        .field("balance_asset", balanceAsset)
        .field("status", status)
        .field("pool_apy", poolAPY);
    r.decode(data);

    // Pools show the chain too: ETH.USDC, not USDC.
    std::string body;
    body.reserve(96);
    appendColumn(body, cutAtDash(asset.view), 14);
    body += ' ';
    dimStyle.renderTo(body, "R", profile);
    appendColumn(body, shortAmount(balanceRune.view), 14);
    body += ' ';
    dimStyle.renderTo(body, "A", profile);
    appendColumn(body, shortAmount(balanceAsset.view), 14);
    if (status.view != "Available") {
        body += "  ";
        warnStyle.renderTo(body, text::sanitize(status.view), profile);
    }
    return body;
}

}  // namespace tarnel::render
