/*
 * Formats one inbound event as chain, halted status and gas rate, read from the payload's
 * top-level members.
 */
#include <string>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

void inboundBody(std::string& out, std::string_view /*type*/, const json::Scanned& data, style::Profile profile) {
    json::Text chain, gasRate, gasRateUnits, address;
    bool halted = false;
    bool outboundFee = false;
    // halted starts false, so a payload without it shows "active"; an empty chain still pads to
    // five blanks.
    json::Record r;
    r.field("chain", chain)
        .field("halted", halted)
        .field("gas_rate", gasRate)
        .field("gas_rate_units", gasRateUnits)
        .field("address", address)
        .field("outbound_fee", outboundFee);
    r.decode(data);

    appendColumn(out, chain.view, 5);
    out += "  ";
    (halted ? badStyle : goodStyle).renderTo(out, halted ? "HALTED" : "active", profile);
    out += "  ";
    dimStyle.renderTo(out, "G", profile);
    // The gas rate ends the body, so it is scrubbed but not padded.
    text::appendSanitized(out, gasRate.view);
}

}  // namespace tarnel::render
