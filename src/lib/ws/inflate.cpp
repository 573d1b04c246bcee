#include "lib/ws/inflate.hpp"

#include <cstring>

namespace tarnel::ws {

Inflater::Inflater(bool freshWindowPerMessage, InflateAllocator allocator)
    : fresh_(freshWindowPerMessage), scratch_(new unsigned char[scratchSize]) {
    z_.zalloc = allocator.alloc;
    z_.zfree = allocator.free;
    z_.opaque = allocator.opaque;
    const int rc = inflateInit2(&z_, -MAX_WBITS);
    ready_ = rc == Z_OK;
    if (!ready_) failed(rc);
}

Inflater::~Inflater() {
    if (ready_) inflateEnd(&z_);
}

// zlib leaves msg unset for most of these: its name for the code says it.
Inflater::Result Inflater::failed(int rc) {
    error_ = z_.msg ? z_.msg : zError(rc);
    return Result::failed;
}

Inflater::Result Inflater::write(std::string_view in, std::string& out, std::size_t max) {
    if (streamEnded_) return Result::ok;  // what follows a final block is ignored
    // Small pieces wait for the tail so that a message is inflated in one go;
    // large ones go through at once, so pending input stays bounded.
    pending_.append(in);
    if (pending_.size() < pendingLimit) return Result::ok;
    return flush(out, max);
}

namespace {
constexpr unsigned char tail[4] = {0x00, 0x00, 0xFF, 0xFF};
}  // namespace

Inflater::Result Inflater::finish(std::string& out, std::size_t max) {
    Result result = Result::ok;
    if (!streamEnded_) {
        pending_.append(reinterpret_cast<const char*>(tail), sizeof tail);
        result = flush(out, max);
    }
    pending_.clear();
    return ended(result);
}

Inflater::Result Inflater::finishWhole(unsigned char* in, std::size_t n, std::string& out, std::size_t max) {
    if (!pending_.empty() || streamEnded_) {  // a message begun in earlier frames ends the usual way
        const Result result = write({reinterpret_cast<const char*>(in), n}, out, max);
        return result == Result::ok ? finish(out, max) : result;
    }
    unsigned char held[sizeof tail];
    std::memcpy(held, in + n, sizeof tail);
    std::memcpy(in + n, tail, sizeof tail);
    const Result result = run(in, n + sizeof tail, out, max);
    std::memcpy(in + n, held, sizeof tail);
    return ended(result);
}

// The message is over: the next one starts afresh when the server said so.
Inflater::Result Inflater::ended(Result result) {
    streamEnded_ = false;
    if (fresh_ && result == Result::ok) {
        if (const int rc = inflateReset(&z_); rc != Z_OK) return failed(rc);
    }
    return result;
}

Inflater::Result Inflater::flush(std::string& out, std::size_t max) {
    const Result result = run(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size(), out, max);
    pending_.clear();
    return result;
}

Inflater::Result Inflater::run(const unsigned char* in, std::size_t n, std::string& out, std::size_t max) {
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = static_cast<uInt>(n);
    while (true) {
        z_.next_out = scratch_.get();
        z_.avail_out = scratchSize;
        int rc = inflate(&z_, Z_SYNC_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            error_ = z_.msg ? z_.msg : "invalid compressed data";
            return Result::corrupt;
        }
        if (rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) return failed(rc);
        std::size_t produced = scratchSize - z_.avail_out;
        if (produced > max - out.size()) return Result::overLimit;
        out.append(reinterpret_cast<const char*>(scratch_.get()), produced);
        if (rc == Z_STREAM_END) {
            streamEnded_ = true;
            return restartKeepingWindow();
        }
        // Done once all input is taken and zlib had room to spare.
        if (z_.avail_out != 0 && z_.avail_in == 0) return Result::ok;
        if (rc == Z_BUF_ERROR && z_.avail_out != 0) return Result::ok;
    }
}

// A sender may end a message with a final block; the next message starts a
// new stream that may still refer back to the old window.
Inflater::Result Inflater::restartKeepingWindow() {
    unsigned char window[32768];
    uInt length = 0;
    bool keep = !fresh_ && inflateGetDictionary(&z_, window, &length) == Z_OK;
    if (const int rc = inflateReset(&z_); rc != Z_OK) return failed(rc);
    if (keep && length > 0) {
        if (const int rc = inflateSetDictionary(&z_, window, length); rc != Z_OK) return failed(rc);
    }
    return Result::ok;
}

}  // namespace tarnel::ws
