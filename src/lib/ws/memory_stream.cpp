/*
 * Serves a fixed byte string through the Stream interface. Each fill copies the next slice into
 * the read buffer, capped by the free room, the bytes left and the cycling piece sizes, while each
 * write is only recorded. usable gives both steps the closed-stream and done-context failures, and
 * running out of bytes reports EOF and closes.
 */
#include "lib/ws/memory_stream.hpp"

#include <algorithm>

namespace tarnel::ws {

MemoryStream::MemoryStream(std::string incoming, std::vector<std::size_t> pieces)
    : incoming_(std::move(incoming)), pieces_(std::move(pieces)) {}

// The same failures, in the same words, as a socket gives for them.
bool MemoryStream::usable(Context* ctx, std::string& error) {
    if (!open_) {
        error = "use of closed network connection";
        return false;
    }
    if (ctx && ctx->done()) {
        error = ctx->error();
        close();
        return false;
    }
    return true;
}

bool MemoryStream::write(Context* ctx, std::optional<Clock::time_point>, const void* bytes, std::size_t n,
                         std::string& error) {
    if (!usable(ctx, error)) return false;
    written_.append(static_cast<const char*>(bytes), n);
    return true;
}

bool MemoryStream::fill(Context* ctx, std::optional<Clock::time_point>, Context* stop, std::string& error) {
    if (!usable(ctx, error)) return false;
    // A stop fails the fill but leaves the stream open, as the Stream contract asks.
    if (stop && stop->done()) {
        error = "read stopped";
        return false;
    }
    if (at_ == incoming_.size()) {
        error = "EOF";
        close();
        return false;
    }
    if (buffer_.end == ReadBuffer::capacity) buffer_.compact();
    std::size_t n = std::min(ReadBuffer::capacity - buffer_.end, incoming_.size() - at_);
    if (!pieces_.empty()) {
        // A zero size still hands out one byte, so each fill makes progress; sizes 3 and 5 over 10
        // bytes give 3, 5, then 2.
        n = std::min(n, std::max<std::size_t>(pieces_[nextPiece_], 1));
        nextPiece_ = (nextPiece_ + 1) % pieces_.size();
    }
    std::copy_n(incoming_.data() + at_, n, buffer_.data.get() + buffer_.end);
    buffer_.end += n;
    at_ += n;
    return true;
}

}  // namespace tarnel::ws
