#pragma once
// permessage-deflate on the sending side. Every message is compressed with
// the fixed Huffman code and matches back into the window of earlier
// messages, and ends on a sync flush whose 00 00 FF FF tail the wire leaves
// out. The fixed code keeps small messages cheap: a dynamic code would cost
// its own table in every message of a few hundred bytes.

#include <memory>
#include <string>
#include <string_view>

namespace tarnel::sim::server {

class Deflater {
public:
    // keepWindow false: every message stands alone (server_no_context_takeover).
    // windowBits: the longest look-back, 2^windowBits bytes (8 to 15).
    Deflater(bool keepWindow, int windowBits);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends the compressed form of message to out. False only if the
    // compressor refuses, which leaves out as it was.
    bool compress(std::string_view message, std::string& out);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool keepWindow_;
};

}  // namespace tarnel::sim::server
