#include <string>

#include "lib/json/record.hpp"
#include "render/channels.hpp"
#include "render/memo.hpp"

namespace tarnel::render {

std::string mempoolBody(const json::Scanned& data, bool& noisy, style::Profile profile) {
    json::Text tx;
    json::Record r;
    r.field("tx", tx);
    r.decode(data);
    std::string body = decodeMemo(tx.view, profile);
    noisy = namesNoisyType(body);
    return body;
}

}  // namespace tarnel::render
