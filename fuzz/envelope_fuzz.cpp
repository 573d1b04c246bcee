// Feed messages from arbitrary bytes through the envelope decoder. Its two
// forms, the owning one and the one that borrows the payload, must agree on
// every message; a payload that decodes is a valid JSON value of its own,
// kept byte for byte; the channel and type are text that a screen can take
// (valid UTF-8, decoded); and the envelope read through the scanned value
// and the member walk is the same one.

#include <cstdint>
#include <string>

#include "feed/event.hpp"
#include "lib/json/record.hpp"
#include "lib/json/value.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    const std::string message(reinterpret_cast<const char*>(data), size);

    const auto owned = feed::decodeEvent(message);
    const auto view = feed::decodeEventView(message);
    FUZZ_CHECK(owned.has_value() == view.has_value(), message);
    // Whatever decodes is a valid document; not every valid document decodes.
    const auto parsed = json::parse(message);
    if (!parsed) FUZZ_CHECK(!owned, message);
    if (!owned) return 0;

    FUZZ_CHECK(owned->Channel == view->Channel && owned->Type == view->Type, message);
    FUZZ_CHECK(owned->Data == view->Data.raw, message);
    FUZZ_CHECK(validUtf8(owned->Channel) && validUtf8(owned->Type), message);
    if (view->Data.raw.empty()) {
        FUZZ_CHECK(view->Data.kind == json::Kind::null, message);
    } else {
        const std::string_view bytes(message);
        FUZZ_CHECK(view->Data.raw.data() >= bytes.data() &&
                       view->Data.raw.data() + view->Data.raw.size() <= bytes.data() + bytes.size(),
                   message);
        const auto payload = json::parse(view->Data.raw);
        FUZZ_CHECK(payload && payload->kind == view->Data.kind && payload->raw == view->Data.raw, message);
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
