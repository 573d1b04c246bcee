#include <string>

#include "lib/json/record.hpp"
#include "render/channels.hpp"
#include "render/memo.hpp"

namespace tarnel::render {

namespace {

// Data: the payload's bytes, or a json::Value already scanned.
template <class Data>
std::string bodyOf(const Data& data, bool& noisy, style::Profile profile) {
    json::Text tx;
    json::Record r;
    r.field("tx", tx);
    r.decode(data);
    std::string body = decodeMemo(tx.view, profile);
    noisy = namesNoisyType(body);
    return body;
}

}  // namespace

std::string mempoolBody(std::string_view data, bool& noisy, style::Profile profile) {
    return bodyOf(data, noisy, profile);
}

std::string mempoolBody(const json::Value& data, bool& noisy, style::Profile profile) {
    return bodyOf(data, noisy, profile);
}

}  // namespace tarnel::render
