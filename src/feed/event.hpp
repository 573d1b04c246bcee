#pragma once
// The envelope every feed message carries.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json/record.hpp"
#include "lib/json/scanned.hpp"

namespace tarnel::feed {

struct event {
    std::string Channel;  // "channel"
    std::string Type;     // "type"
    std::string Data;     // "data": the payload's exact bytes, undecoded
};

// One JSON object (or the literal null, which gives an empty envelope) with
// only white space around it. Keys match exactly or, failing that, without
// regard to case; "channel" and "type" must be strings or null. Anything else
// gives nothing and the message is skipped.
std::optional<event> decodeEvent(std::string_view message);

// The same envelope borrowed from the message, for a reader that is done
// with the event before the message changes.
struct eventView {
    // The decoded texts: views of the message itself unless they hold an
    // escape or bytes that are not UTF-8.
    json::Text Channel;
    json::Text Type;
    // The payload as the decoder scanned it: its kind, exact bytes and top
    // level members, views into the message; kind null and no bytes when
    // there is none.
    json::Scanned Data;
};
// Decodes into `e` in one pass over the message (a second for one laid out
// otherwise than the feed writes it), replacing what it held and reusing
// its room: a reader that keeps one eventView allocates nothing once it has
// seen its widest event. False (and `e` of no use) for a message that
// decodeEvent would skip.
bool decodeEventView(std::string_view message, eventView& e);

}  // namespace tarnel::feed
