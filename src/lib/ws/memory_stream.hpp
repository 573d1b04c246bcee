#pragma once
// A stream over bytes held in memory: what a peer sent, handed out in pieces
// of chosen sizes, and the end of those bytes as the end of the stream. What
// is written to it is kept. Nothing ever waits, so deadlines do not matter;
// a context that is done fails the step, as it would on a socket.
//
// For driving the frame reader with exactly the bytes a server could send,
// split however the network might split them.

#include <cstddef>
#include <string>
#include <vector>

#include "lib/ws/stream.hpp"

namespace tarnel::ws {

class MemoryStream final : public Stream {
public:
    // Each fill takes the next size of `pieces` (at least one byte, at most
    // what the buffer has room for); after the last size the sizes start
    // over. No sizes: each fill takes as much as there is room for.
    explicit MemoryStream(std::string incoming, std::vector<std::size_t> pieces = {});

    bool write(Context* ctx, std::optional<Clock::time_point> limit, const void* bytes, std::size_t n,
               std::string& error) override;
    bool fill(Context* ctx, std::optional<Clock::time_point> limit, Context* stop, std::string& error) override;
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }

    // Everything written so far, in order. Stays readable after close.
    const std::string& written() const { return written_; }

private:
    bool usable(Context* ctx, std::string& error);

    std::string incoming_;
    std::size_t at_ = 0;  // incoming bytes already handed out
    std::vector<std::size_t> pieces_;
    std::size_t nextPiece_ = 0;
    std::string written_;
    bool open_ = true;
};

}  // namespace tarnel::ws
