#include <algorithm>
#include <string>

#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/trim.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"

namespace tarnel::render {

void mimirBody(std::string& out, std::string_view /*type*/, const json::Scanned& data, bool& noisy) {
    // At most this many bytes of the text, cut before it is scrubbed.
    constexpr std::size_t room = 100;
    std::string_view key;
    // No payload at all shows as nothing, like bytes that are no JSON.
    if (!data.valid() || data.bytes().empty() ||
        (data.kind() != json::Kind::object && data.kind() != json::Kind::null)) {
        text::appendSanitized(out, text::cutBytes(data.bytes(), room));
    } else {
        // The payload is read as a map of raw member texts: only key and
        // value are shown, exactly as written, less their quotes.
        std::string_view value;
        std::string storage;  // a key written with escapes, decoded
        for (const json::Member& m : data.members()) {
            const std::string_view name = json::decodeStringView(m.key, storage);
            if (name == "key") key = text::trimByte(m.value.raw, '"');
            if (name == "value") value = text::trimByte(m.value.raw, '"');
        }
        // The key padded to 30 code points, a blank and the value; only the
        // first `room` bytes are written.
        const std::size_t start = out.size();
        out.append(text::cutBytes(key, room));
        if (const std::size_t n = text::codePoints(key); n < 30) out.append(30 - n, ' ');
        out += ' ';
        out.append(text::cutBytes(value, room));
        if (out.size() - start > room) out.resize(start + room);
        text::sanitizeFrom(out, start);
    }
    noisy = std::find(noisyMimirKeys.begin(), noisyMimirKeys.end(), key) != noisyMimirKeys.end();
}

}  // namespace tarnel::render
