#include <string>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

std::string inboundBody(std::string_view /*type*/, const json::Scanned& data, style::Profile profile) {
    json::Text chain, gasRate, gasRateUnits, address;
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

    std::string body;
    body.reserve(64);
    appendColumn(body, chain.view, 5);
    body += "  ";
    (halted ? badStyle : goodStyle).renderTo(body, halted ? "HALTED" : "active", profile);
    body += "  ";
    dimStyle.renderTo(body, "G", profile);
    text::appendSanitized(body, gasRate.view);
    return body;
}

}  // namespace tarnel::render
