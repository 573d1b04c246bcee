#pragma once
// permessage-deflate (RFC 7692) on the receiving side: raw DEFLATE data,
// one stream across messages unless the server resets its window each time.

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarnel::ws {

// Where zlib takes its memory from; the defaults are malloc and free.
struct InflateAllocator {
    alloc_func alloc = nullptr;
    free_func free = nullptr;
    void* opaque = nullptr;
};

class Inflater {
public:
    // corrupt: the data breaks DEFLATE; failed: zlib itself could not go on
    // (out of memory), whatever the data.
    enum class Result { ok, overLimit, corrupt, failed };

    // With a fresh window per message when the server said
    // server_no_context_takeover; else the last 32 KiB carry over. Check
    // ready() before use.
    explicit Inflater(bool freshWindowPerMessage, InflateAllocator allocator = {});
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the next piece of a compressed message and appends it to out.
    // Output stops as soon as out would grow past max bytes (overLimit), so a
    // small message that inflates to gigabytes costs at most max + 32 KiB.
    Result write(std::string_view in, std::string& out, std::size_t max);

    // Ends the message: inflates the 0x00 0x00 0xFF 0xFF tail that the
    // sender stripped.
    Result finish(std::string& out, std::size_t max);

    // The same as write then finish, for a message's last frame; when it is
    // also the first, without copying the compressed bytes. The four bytes
    // after in + n must be writable: the tail goes there for the call, and
    // what they held is put back.
    Result finishWhole(unsigned char* in, std::size_t n, std::string& out, std::size_t max);

    // False when zlib could not start; error() says why.
    bool ready() const { return ready_; }

    // zlib's description of the last corrupt input or failure.
    std::string error() const { return error_; }

private:
    Result flush(std::string& out, std::size_t max);
    Result run(const unsigned char* in, std::size_t n, std::string& out, std::size_t max);
    Result restartKeepingWindow();
    Result ended(Result result);
    Result failed(int rc);

    static constexpr std::size_t scratchSize = 32 * 1024;
    static constexpr std::size_t pendingLimit = 16 * 1024;

    z_stream z_{};
    bool fresh_;
    bool ready_ = false;
    bool streamEnded_ = false;  // a final block ended the stream inside this message
    std::string error_;
    std::string pending_;  // compressed bytes of the message not yet inflated
    std::unique_ptr<unsigned char[]> scratch_;
};

}  // namespace tarnel::ws
