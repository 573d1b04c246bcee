// Feed messages from arbitrary bytes through the envelope decoder, one event
// kept for the whole run as a reader keeps it: what decodes is a valid
// document; a payload is a valid JSON value of its own, kept byte for byte;
// the channel and type are text that a screen can take (valid UTF-8,
// decoded); the payload's members recorded in the envelope's one pass are
// the ones a scan of the payload alone finds; and the envelope read through
// the scanned value and the member walk is the same one.

#include <cstdint>
#include <string>

#include "feed/event.hpp"
#include "lib/json/record.hpp"
#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    const std::string message(reinterpret_cast<const char*>(data), size);

    // One event for the whole run, as a reader keeps it: nothing of an earlier
    // message may stay in it.
    static feed::event e;
    const bool decoded = feed::decodeEvent(message, e);
    // Whatever decodes is a valid document; not every valid document decodes.
    const auto parsed = json::parse(message);
    if (!parsed) FUZZ_CHECK(!decoded, message);
    if (!decoded) return 0;

    const std::string_view channel = e.Channel.view, type = e.Type.view;
    const json::Scanned& payload = e.Data;
    FUZZ_CHECK(validUtf8(channel) && validUtf8(type), message);
    if (payload.bytes().empty()) {
        FUZZ_CHECK(payload.kind() == json::Kind::null && payload.members().empty(), message);
    } else {
        const std::string_view bytes(message);
        FUZZ_CHECK(payload.bytes().data() >= bytes.data() &&
                       payload.bytes().data() + payload.bytes().size() <= bytes.data() + bytes.size(),
                   message);
        // The members recorded in the envelope's pass are those a scan of the
        // payload alone finds.
        json::Scanned alone;
        FUZZ_CHECK(alone.scan(payload.bytes()) && alone.kind() == payload.kind() && alone.bytes() == payload.bytes(),
                   message);
        FUZZ_CHECK(alone.members().size() == payload.members().size(), message);
        for (std::size_t i = 0; i < alone.members().size(); ++i) {
            const json::Member &a = alone.members()[i], &b = payload.members()[i];
            FUZZ_CHECK(a.key.data() == b.key.data() && a.key == b.key && a.value.kind == b.value.kind &&
                           a.value.raw.data() == b.value.raw.data() && a.value.raw == b.value.raw,
                       message);
        }
    }

    // The same envelope from the scanned value, member by member.
    std::string walkedChannel, walkedType;
    json::Raw walkedData;
    json::Record record;
    record.field("channel", walkedChannel).field("type", walkedType).field("data", walkedData);
    json::Scanned scanned;
    FUZZ_CHECK(scanned.scan(message), message);
    FUZZ_CHECK(record.decode(scanned) == json::Status::ok, message);
    FUZZ_CHECK(walkedChannel == channel && walkedType == type && walkedData.bytes == payload.bytes(), message);
    return 0;
}
