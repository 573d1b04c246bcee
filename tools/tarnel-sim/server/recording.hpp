#pragma once
// Streams kept for the next client that asks for the same thing. A bounded
// stream (a count, or a replayed file) is the same bytes for every client
// with the same channels and compression, so the first connection records
// the frames it sends and later ones are served from memory: a benchmark's
// second reader gets the stream as fast as the socket takes it, instead of
// waiting on generation and compression.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel-sim/server/upgrade.hpp"

namespace tarnel::sim::server {

struct StreamKey {
    network::ChannelMask channels = 0;
    bool deflate = false;
    bool keepWindow = true;
    int windowBits = 15;
    auto operator<=>(const StreamKey&) const = default;
};

// The frames of one stream, in blocks that are filled and never moved, so
// recording costs one copy of each frame.
class Recording {
public:
    void add(std::string_view frame, double at);

    std::size_t size() const { return events_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::string_view frame(std::size_t i) const;
    double at(std::size_t i) const { return events_[i].at; }

private:
    static constexpr std::size_t blockBytes = 1 << 20;
    struct Event {
        std::uint32_t block;
        std::uint32_t begin;
        std::uint32_t size;
        double at;  // the event's place on the timeline
    };
    std::vector<std::string> blocks_;
    std::vector<Event> events_;
    std::size_t bytes_ = 0;
};

class RecordingCache {
public:
    // A recording stops being kept once it passes this size.
    static constexpr std::size_t maxBytes = 128u << 20;
    static constexpr std::size_t maxEntries = 4;

    std::shared_ptr<const Recording> find(const StreamKey& key) const;

    // Keeps a finished recording unless one is kept already; the oldest
    // entry leaves when there are too many.
    void keep(const StreamKey& key, std::shared_ptr<const Recording> recording);

private:
    std::map<StreamKey, std::shared_ptr<const Recording>> entries_;
    std::vector<StreamKey> order_;
};

}  // namespace tarnel::sim::server
