/*
 * Renders a pools event's body: the asset column, the rune and asset balances each led by a dim
 * letter, and the status in the warning style when it is not Available.
 */
#include <string>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

void poolsBody(std::string& out, std::string_view /*type*/, const json::Scanned& data, style::Profile profile) {
    json::Text asset, balanceRune, balanceAsset, status, poolAPY;
    json::Record r;
    r.field("asset", asset)
        .field("balance_rune", balanceRune)
        .field("balance_asset", balanceAsset)
        .field("status", status)
        .field("pool_apy", poolAPY);
    r.decode(data);

    // Pools show the chain too: ETH.USDC, not USDC.
    appendColumn(out, cutAtDash(asset.view), 14);
    out += ' ';
    // Only the letter is dimmed; the amount after it is written outside the style.
    dimStyle.open(out, profile);
    out += 'R';
    dimStyle.close(out, profile);
    appendAmountColumn(out, balanceRune.view, 14);
    out += ' ';
    dimStyle.open(out, profile);
    out += 'A';
    dimStyle.close(out, profile);
    appendAmountColumn(out, balanceAsset.view, 14);
    // An absent or empty status also differs from "Available", so it shows as two blanks and an
    // empty warning.
    if (status.view != "Available") {
        out += "  ";
        appendSanitized(out, warnStyle, status.view, profile);
    }
}

}  // namespace tarnel::render
