#pragma once
// Streams kept for the next client that asks for the same thing. A bounded
// stream (a count, or a replayed file) is the same bytes for every client
// with the same channels and compression, so the first connection records
// the frames it sends and later ones are served from memory: a benchmark's
// second reader gets the stream as fast as the socket takes it, instead of
// waiting on generation and compression.
//
// The memory is bounded. Recordings finished and in progress count together
// against one cap in bytes; a recording that needs room drops the oldest
// finished ones, and one that cannot fit even alone is given up at once and
// not tried again. Only one client records a stream at a time: clients that
// come while it is being recorded just send it, since a second copy would be
// thrown away when the first is kept. A client that leaves before the end
// takes its partial recording with it, and the next client of the stream
// records it afresh.
//
// A recording dropped while a client is still playing it lives on until that
// client is done; the cap counts only what later clients can be given.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel-sim/network/channels.hpp"

namespace tarnel::sim::server {

struct StreamKey {
    network::ChannelMask channels = 0;
    bool deflate = false;
    bool keepWindow = true;
    int windowBits = 15;
    auto operator<=>(const StreamKey&) const = default;
};

// The frames of one stream with their places on the timeline, read back in
// order. Each frame is stored once, behind a small header, in blocks that are
// filled and never moved; bytes() is all the blocks allocated.
class Recording {
public:
    static constexpr std::size_t defaultBlockBytes = 1 << 20;

    explicit Recording(std::size_t blockBytes = defaultBlockBytes) : blockBytes_(blockBytes) {}

    // What adding a frame of this size would allocate: nothing while the
    // last block has room, else a block (larger for a frame that needs it).
    std::size_t growth(std::size_t frameSize) const;
    void add(std::string_view frame, double at);

    std::size_t size() const { return frames_; }
    std::size_t bytes() const { return bytes_; }

    struct Cursor {
        std::size_t block = 0;
        std::size_t offset = 0;
    };
    // The frame at the cursor and its place, moving the cursor on; false at
    // the end. The view lives as long as the recording.
    bool next(Cursor& at, std::string_view& frame, double& place) const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    static constexpr std::size_t headerBytes = sizeof(std::uint32_t) + sizeof(double);

    std::size_t blockBytes_;
    std::vector<Block> blocks_;
    std::size_t frames_ = 0;
    std::size_t bytes_ = 0;
};

class RecordingCache {
public:
    static constexpr std::size_t defaultCap = std::size_t{256} << 20;

    explicit RecordingCache(std::size_t capBytes = defaultCap, std::size_t blockBytes = Recording::defaultBlockBytes)
        : cap_(capBytes), blockBytes_(blockBytes) {}

    // The finished recording of a stream, or null.
    std::shared_ptr<const Recording> find(const StreamKey& key) const;

    // Starts recording a stream for later clients. False when that is no use:
    // it is kept already, another client is recording it, it proved too large
    // for the cap, or the cap is 0.
    bool start(const StreamKey& key);

    // Adds the next frame of a stream being recorded, dropping the oldest
    // finished recordings to make room. False when there is no room even so:
    // the recording is then given up and its memory freed.
    bool add(const StreamKey& key, std::string_view frame, double at);

    // The whole stream went out: its recording is kept for the next client.
    void finish(const StreamKey& key);

    // The client left before the end: its partial recording is freed.
    void abandon(const StreamKey& key);

    // All recordings, finished and in progress.
    std::size_t bytes() const { return keptBytes_ + recordingBytes_; }

    // The streams kept, oldest first.
    std::vector<StreamKey> kept() const;

private:
    std::size_t cap_;
    std::size_t blockBytes_;
    std::vector<std::pair<StreamKey, std::shared_ptr<const Recording>>> kept_;  // oldest first
    std::map<StreamKey, std::unique_ptr<Recording>> recording_;
    std::set<StreamKey> tooLarge_;
    std::size_t keptBytes_ = 0;
    std::size_t recordingBytes_ = 0;
};

}  // namespace tarnel::sim::server
