#include <algorithm>
#include <string>

#include "lib/json/value.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"

namespace tarnel::render {

std::string mimirBody(std::string_view /*type*/, std::string_view data, bool& noisy) {
    // The payload is read as a map of raw member texts: only key and value
    // are shown, exactly as written, less their quotes.
    const auto doc = json::parse(data);
    std::string text;
    std::string_view key;
    if (!doc || (doc->kind != json::Kind::object && doc->kind != json::Kind::null)) {
        text = data;
    } else {
        std::string_view value;
        json::Members members(*doc);
        std::string_view name;
        json::Value v;
        while (members.next(name, v)) {
            const std::string decoded = json::decodeString(name);
            if (decoded == "key") key = text::trimByte(v.raw, '"');
            if (decoded == "value") value = text::trimByte(v.raw, '"');
        }
        text = text::padRight(key, 30);
        text += ' ';
        text += value;
    }
    noisy = std::find(noisyMimirKeys.begin(), noisyMimirKeys.end(), key) != noisyMimirKeys.end();
    return text::sanitize(text::cutBytes(text, 100));
}

}  // namespace tarnel::render
