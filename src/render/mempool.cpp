/*
 * Renders a mempool event's body as the summary of its tx field, and flags whether it is noise.
 */
#include <string>

#include "lib/json/record.hpp"
#include "render/channels.hpp"
#include "render/memo.hpp"

namespace tarnel::render {

void mempoolBody(std::string& out, const json::Scanned& data, bool& noisy, style::Profile profile) {
    json::Text tx;
    json::Record r;
    r.field("tx", tx);
    r.decode(data);
    // Noise is judged from the summary alone, not from the line head before it.
    const std::size_t start = out.size();
    appendMemo(out, tx.view, profile);
    noisy = namesNoisyType(std::string_view(out).substr(start));
}

}  // namespace tarnel::render
