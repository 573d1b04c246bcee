#include <algorithm>
#include <string>

#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"

namespace tarnel::render {

std::string mimirBody(std::string_view /*type*/, const json::Scanned& data, bool& noisy) {
    // The payload is read as a map of raw member texts: only key and value
    // are shown, exactly as written, less their quotes.
    std::string text;
    std::string_view key;
    // No payload at all shows as nothing, like bytes that are no JSON.
    if (!data.valid() || data.bytes().empty() ||
        (data.kind() != json::Kind::object && data.kind() != json::Kind::null)) {
        text = data.bytes();
    } else {
        std::string_view value;
        std::string decoded;
        for (const json::Member& m : data.members()) {
            json::decodeString(m.key, decoded);
            if (decoded == "key") key = text::trimByte(m.value.raw, '"');
            if (decoded == "value") value = text::trimByte(m.value.raw, '"');
        }
        text = text::padRight(key, 30);
        text += ' ';
        text += value;
    }
    noisy = std::find(noisyMimirKeys.begin(), noisyMimirKeys.end(), key) != noisyMimirKeys.end();
    return text::sanitize(text::cutBytes(text, 100));
}

}  // namespace tarnel::render
