#pragma once
// The time marks of a recording. A recorded feed is a file of envelopes, one
// JSON object a line, exactly as the feed sent them; before an envelope that
// came at least a millisecond after the last mark stands a line of its own,
//
//     {"elapsed_ms":1234}
//
// the milliseconds since the recording began. To a reader of the lines as
// envelopes a mark is one of no channel, which no client is sent, so a file
// with marks replays as before, and a file without them (written by hand, or
// before there were marks) is replayed at a pace that counts lines.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::sim::network {

// Appends the mark and its line feed.
void appendTimeMark(std::string& out, std::uint64_t elapsedMs);

// Whether the line is a mark, in exactly the form written above; sets
// elapsedMs when it is.
bool readTimeMark(std::string_view line, std::uint64_t& elapsedMs);

}  // namespace tarnel::sim::network
