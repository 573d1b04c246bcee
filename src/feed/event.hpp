#pragma once
// The envelope every feed message carries.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json/value.hpp"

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

// The same envelope with its payload borrowed from the message, for a reader
// that is done with the event before the message changes.
struct eventView {
    std::string Channel;
    std::string Type;
    // The payload as the decoder scanned it: its kind and exact bytes, a view
    // into the message; kind null and no bytes when there is none.
    json::Value Data{json::Kind::null, {}};
};
std::optional<eventView> decodeEventView(std::string_view message);

}  // namespace tarnel::feed
