#pragma once
// One event, one display line: clock, channel, type and a body chosen by the
// channel.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"

namespace tarnel::render {

// What a text filter found in a line, remembered beside it by the one who
// asks (the monitor's filter), so that a line is read once per filter text
// and not at every frame: the number the asker gave that text, 0 (never
// given) while the line has not been asked, and whether the line holds it.
struct Match {
    std::uint64_t text : 63 = 0;  // one word in all: it moves with every trim
    std::uint64_t holds : 1 = 0;
};

// One rendered event. Made only by Road::render and never changed afterwards, but
// for the match remembered beside its line: a copy takes it along with the
// line it answers for, and a record assigned anew starts without one.
struct rendered {
    std::string channel;                       // the envelope's channel, exactly as received
    std::string typ;                           // the envelope's type, exactly as received
    std::string line;                          // the styled display line, no newline
    std::chrono::system_clock::time_point ts;  // local clock when rendered
    bool noisy = false;
    std::string raw;  // the payload bytes, exactly as received
    mutable Match match;
};

// The type column: "new_tx" shows as "new", padded to 9 characters, styled by
// the type as received.
std::string formatType(std::string_view type, style::Profile profile);

}  // namespace tarnel::render
