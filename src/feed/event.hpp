#pragma once
// The envelope every feed message carries.

#include <string>
#include <string_view>

#include "lib/json/record.hpp"
#include "lib/json/scanned.hpp"

namespace tarnel::feed {

// The envelope, borrowed from the message: a reader is done with the event
// before the message changes.
struct event {
    // The decoded texts: views of the message itself unless they hold an
    // escape or bytes that are not UTF-8.
    json::Text Channel;
    json::Text Type;
    // The payload as the decoder scanned it: its kind, exact bytes and top
    // level members, views into the message; kind null and no bytes when
    // there is none.
    json::Scanned Data;
};

// One JSON object (or the literal null, which gives an empty envelope) with
// only white space around it. Keys match exactly or, failing that, without
// regard to case; "channel" and "type" must be strings or null; anything
// else is false (and `e` of no use), and the message is skipped.
//
// Decodes into `e` in one pass over the message (a second for one laid out
// otherwise than the feed writes it), replacing what it held and reusing
// its room: a reader that keeps one event allocates nothing once it has
// seen its widest.
bool decodeEvent(std::string_view message, event& e);

}  // namespace tarnel::feed
