#include <string>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

std::string inboundBody(std::string_view /*type*/, std::string_view data, style::Profile profile) {
    std::string chain, gasRate, gasRateUnits, address;
    bool halted = false;
    bool outboundFee = false;
    json::Record r;
    r.field("chain", chain)
        .field("halted", halted)
        .field("gas_rate", gasRate)
        .field("gas_rate_units", gasRateUnits)
        .field("address", address)
        .field("outbound_fee", outboundFee);
    r.decode(data);

    std::string body = text::padRight(text::sanitize(chain), 5);
    body += "  ";
    body += halted ? badStyle.render("HALTED", profile) : goodStyle.render("active", profile);
    body += "  ";
    body += dimStyle.render("G", profile);
    body += text::sanitize(gasRate);
    return body;
}

}  // namespace tarnel::render
