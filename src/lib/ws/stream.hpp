#pragma once
// The byte stream under a connection: a buffer the peer's bytes are read
// into, and writes back to the peer. Transport is the one over TCP or TLS;
// MemoryStream serves bytes held in memory, so that the frame reader can be
// driven without a socket.

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "lib/context/context.hpp"

namespace tarnel::ws {

using context::Context;

// Bytes received and not yet used. Reads go in large chunks; one chunk holds
// many small messages.
struct ReadBuffer {
    static constexpr std::size_t capacity = 64 * 1024;
    // Bytes past capacity that nothing is read into: room to put a
    // compressed message's stripped tail right after the message.
    static constexpr std::size_t slack = 4;

    std::unique_ptr<unsigned char[]> data{new unsigned char[capacity + slack]};
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - begin; }
    const unsigned char* head() const { return data.get() + begin; }
    unsigned char* head() { return data.get() + begin; }
    void consume(std::size_t n) {
        begin += n;
        if (begin == end) begin = end = 0;
    }
    // Moves the unread bytes to the front to make room after them.
    void compact() {
        if (begin == 0) return;
        std::memmove(data.get(), data.get() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
};

class Stream {
public:
    using Clock = Context::Clock;

    virtual ~Stream() = default;

    // Writes all bytes. limit is an extra time bound besides ctx (either may
    // be absent). A failed write leaves the stream closed.
    virtual bool write(Context* ctx, std::optional<Clock::time_point> limit, const void* bytes, std::size_t n,
                       std::string& error) = 0;

    // Reads at least one byte into the free space after the buffered bytes.
    // Fails with "EOF" at the end of the stream; a failure closes the
    // stream. `stop` (may be absent) ends the wait differently: once it is
    // done, the fill fails with "read stopped" and the stream stays open,
    // its buffered bytes as they were, so that the caller can still write
    // (a close frame) and read on. Bytes that arrived first are taken.
    virtual bool fill(Context* ctx, std::optional<Clock::time_point> limit, Context* stop, std::string& error) = 0;

    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    ReadBuffer& buffer() { return buffer_; }

protected:
    ReadBuffer buffer_;
};

}  // namespace tarnel::ws
