#include <algorithm>
#include <cstdint>

#include "feed/batch.hpp"
#include "lib/json/record.hpp"
#include "monitor/model.hpp"
#include "render/render.hpp"

namespace tarnel::monitor {

namespace {

// The swaps payload's last_height when it is an integer within 64 bits (0
// when absent or null); nothing for a payload that is not such an object,
// a snapshot's list among them.
std::optional<std::int64_t> lastHeightOf(const json::Scanned& data) {
    std::int64_t height = 0;
    json::Record r;
    r.field("last_height", height);
    if (r.decode(data) != json::Status::ok) return std::nullopt;
    return height;
}

bool isKnownChannel(std::string_view name) {
    return std::find(feed::knownChannels.begin(), feed::knownChannels.end(), name) != feed::knownChannels.end();
}

// Names held beside the known five.
std::size_t otherNames(const std::map<std::string, std::int64_t, std::less<>>& perChannel) {
    std::size_t known = 0;
    for (const std::string_view name : feed::knownChannels) known += perChannel.count(name);
    return perChannel.size() - known;
}

void countChannel(std::map<std::string, std::int64_t, std::less<>>& perChannel, const std::string& name) {
    // Every known name is far shorter: a long name is never looked up.
    if (name.size() > maxChannelName) return;
    if (const auto it = perChannel.find(name); it != perChannel.end()) {
        ++it->second;
        return;
    }
    if (!isKnownChannel(name) && otherNames(perChannel) >= maxOtherChannels) return;
    perChannel.emplace(name, 1);
}

}  // namespace

void model::intake(feed::eventMsg& e, bool recycled) {
    ++total;
    countChannel(perChannel, e.channel);

    // Heartbeats, and every event while paused, are counted but never
    // rendered nor stored; only on swaps is the payload read for them.
    const bool swaps = e.channel == "swaps";
    const bool shown = e.type != "heartbeat" && !paused;
    if (!swaps && !shown) return;

    // The payload as the reader scanned it; a message made without its scan
    // is scanned here, once, for all that follows.
    const json::Scanned* scanned = e.payload();
    const json::Scanned& payload = scanned ? *scanned : road.scan(e.data);
    if (swaps) {
        if (const auto height = lastHeightOf(payload); height && *height > lastHeight) lastHeight = *height;
    }
    if (!shown) {
        // Also while paused: the swaps a snapshot lists show their pairs later.
        road.remember(e.channel, e.type, payload);
        return;
    }

    // The payload goes into the record only once the line is made: the scan's
    // views are on its bytes, which a short string takes along when it moves.
    const auto render = [&](std::string&& raw) {
        return road.render(e.channel, e.type, std::move(raw), payload, clock.wall(), profile());
    };
    tarnel::render::rendered r = recycled ? render(feed::BatchPool::takePayload(e)) : render(std::move(e.data));
    events.push_back(std::move(r));
    eventBytes.appended(events);
    trimList(events, eventBytes);
    if (offset > 0) ++newBelow;
}

}  // namespace tarnel::monitor
