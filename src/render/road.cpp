#include "render/road.hpp"

#include "render/channels.hpp"

namespace tarnel::render {

const json::Scanned& Road::scan(std::string_view payload) {
    scanRoom_.scan(payload);
    return scanRoom_;
}

void Road::prefill(const json::Scanned& data) { prefillSwapPairs(swapPairs, data); }

rendered Road::render(std::string_view channel, std::string_view type, std::string&& payload, const json::Scanned& data,
                      std::chrono::system_clock::time_point now, style::Profile profile) {
    rendered r;
    r.ts = now;
    // Copied out of the room at its exact size, in one allocation; the room
    // keeps its capacity for the next line.
    r.line = line(channel, type, data, now, profile, r.noisy);
    r.channel = channel;
    r.typ = type;
    r.raw = std::move(payload);  // `data`'s views end here
    return r;
}

}  // namespace tarnel::render
