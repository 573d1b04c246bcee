// Feed messages from arbitrary bytes through the envelope decoder. Its two
// forms, the owning one and the one that borrows the payload, must agree on
// every message; a payload that decodes is a valid JSON value of its own,
// kept byte for byte; the channel and type are text that a screen can take
// (valid UTF-8, decoded); the payload's members recorded in the envelope's
// one pass are the ones a scan of the payload alone finds; and the envelope
// read through the scanned value and the member walk is the same one.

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

    const auto owned = feed::decodeEvent(message);
    // One view for the whole run, as a reader keeps it: nothing of an earlier
    // message may stay in it.
    static feed::eventView viewed;
    const feed::eventView* const view = feed::decodeEventView(message, viewed) ? &viewed : nullptr;
    FUZZ_CHECK(owned.has_value() == (view != nullptr), message);
    // Whatever decodes is a valid document; not every valid document decodes.
    const auto parsed = json::parse(message);
    if (!parsed) FUZZ_CHECK(!owned, message);
    if (!owned) return 0;

    FUZZ_CHECK(owned->Channel == view->Channel.view && owned->Type == view->Type.view, message);
    const json::Scanned& payload = view->Data;
    FUZZ_CHECK(owned->Data == payload.bytes(), message);
    FUZZ_CHECK(validUtf8(owned->Channel) && validUtf8(owned->Type), message);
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
    feed::event walked;
    json::Raw walkedData;
    json::Record record;
    record.field("channel", walked.Channel).field("type", walked.Type).field("data", walkedData);
    FUZZ_CHECK(record.decode(*parsed) == json::Status::ok, message);
    FUZZ_CHECK(walked.Channel == owned->Channel && walked.Type == owned->Type && walkedData.bytes == owned->Data,
               message);
    return 0;
}
