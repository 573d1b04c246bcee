/*
 * Stores frames back to back in blocks and reads them back through a cursor, while RecordingCache
 * counts every recording's allocated bytes against one cap. A session calls start, then add for
 * each frame, then finish or abandon. add asks growth first, so the cache can make room or give up
 * before Recording::add allocates.
 */
#include "tarnel-sim/server/recording.hpp"

#include <algorithm>
#include <cstring>

namespace tarnel::sim::server {

// With 1 MiB blocks and a 12-byte header, a 100-byte frame needs 112 bytes. If the last block has
// 50 bytes left, the frame gets a new 1 MiB block and those 50 stay unused. A 2 MiB frame gets a
// block of exactly its need.
std::size_t Recording::growth(std::size_t frameSize) const {
    const std::size_t need = headerBytes + frameSize;
    if (!blocks_.empty() && blocks_.back().capacity - blocks_.back().used >= need) return 0;
    return std::max(blockBytes_, need);
}

void Recording::add(std::string_view frame, double at) {
    if (const std::size_t grow = growth(frame.size())) {
        // Uninitialised: every byte handed out is written first.
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(grow), grow, 0});
        bytes_ += grow;
    }
    Block& block = blocks_.back();
    char* p = block.data.get() + block.used;
    const auto size = static_cast<std::uint32_t>(frame.size());
    // memcpy is used because records sit at any offset, so the size and the time may be unaligned
    // for a direct load or store.
    std::memcpy(p, &size, sizeof size);
    std::memcpy(p + sizeof size, &at, sizeof at);
    std::memcpy(p + headerBytes, frame.data(), frame.size());
    block.used += headerBytes + frame.size();
    ++frames_;
}

bool Recording::next(Cursor& cursor, std::string_view& frame, double& place) const {
    // A block ends exactly where its last record ends, so reaching used moves the cursor to the
    // next block; add never leaves a new block empty.
    if (cursor.block < blocks_.size() && cursor.offset == blocks_[cursor.block].used) {
        ++cursor.block;
        cursor.offset = 0;
    }
    if (cursor.block >= blocks_.size()) return false;
    const char* p = blocks_[cursor.block].data.get() + cursor.offset;
    std::uint32_t size = 0;
    std::memcpy(&size, p, sizeof size);
    std::memcpy(&place, p + sizeof size, sizeof place);
    frame = std::string_view(p + headerBytes, size);
    cursor.offset += headerBytes + size;
    return true;
}

std::shared_ptr<const Recording> RecordingCache::find(const StreamKey& key) const {
    for (const auto& [k, recording] : kept_) {
        if (k == key) return recording;
    }
    return nullptr;
}

bool RecordingCache::start(const StreamKey& key) {
    if (cap_ == 0 || find(key) || recording_.count(key) || tooLarge_.count(key)) return false;
    recording_.emplace(key, std::make_unique<Recording>(blockBytes_));
    return true;
}

bool RecordingCache::add(const StreamKey& key, std::string_view frame, double at) {
    const auto it = recording_.find(key);
    if (it == recording_.end()) return false;
    Recording& recording = *it->second;
    const std::size_t grow = recording.growth(frame.size());
    if (grow > 0) {
        // The same stream is the same size every time: one that cannot fit
        // alone never will. One crowded out by other recordings in progress
        // may fit when they are done.
        if (recording.bytes() + grow > cap_) tooLarge_.insert(key);
        // The recording's own bytes are part of recordingBytes_, so a stream just marked too large
        // always fails this test too and is given up at once.
        if (recordingBytes_ + grow > cap_) {
            abandon(key);
            return false;
        }
        // The test above leaves recordingBytes_ plus grow within the cap, so dropping finished
        // recordings oldest first stops before kept_ runs out. A dropped recording lives on in any
        // session still holding its shared_ptr.
        while (bytes() + grow > cap_) {
            keptBytes_ -= kept_.front().second->bytes();
            kept_.erase(kept_.begin());
        }
        recordingBytes_ += grow;
    }
    recording.add(frame, at);
    return true;
}

void RecordingCache::finish(const StreamKey& key) {
    const auto it = recording_.find(key);
    if (it == recording_.end()) return;
    const std::size_t bytes = it->second->bytes();
    recordingBytes_ -= bytes;
    keptBytes_ += bytes;
    kept_.emplace_back(key, std::move(it->second));
    recording_.erase(it);
}

void RecordingCache::abandon(const StreamKey& key) {
    const auto it = recording_.find(key);
    if (it == recording_.end()) return;
    recordingBytes_ -= it->second->bytes();
    recording_.erase(it);
}

std::vector<StreamKey> RecordingCache::kept() const {
    std::vector<StreamKey> keys;
    for (const auto& entry : kept_) keys.push_back(entry.first);
    return keys;
}

}  // namespace tarnel::sim::server
