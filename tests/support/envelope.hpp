#pragma once
// An envelope's three fields as texts of their own, for tests that keep them
// past the message they were decoded from.

#include <optional>
#include <string>
#include <string_view>

#include "feed/event.hpp"

namespace tarnel::feed::testing {

struct Envelope {
    std::string Channel;
    std::string Type;
    std::string Data;  // the payload's exact bytes
};

// The envelope as feed::decodeEvent reads it, or nothing for a message it
// skips.
inline std::optional<Envelope> decodeEnvelope(std::string_view message) {
    feed::event e;
    if (!feed::decodeEvent(message, e)) return std::nullopt;
    return Envelope{std::string(e.Channel.view), std::string(e.Type.view), std::string(e.Data.bytes())};
}

}  // namespace tarnel::feed::testing
