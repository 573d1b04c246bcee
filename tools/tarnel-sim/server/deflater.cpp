#include "tarnel-sim/server/deflater.hpp"

#include <isa-l/igzip_lib.h>

namespace tarnel::sim::server {

struct Deflater::Stream {
    isal_zstream z;
};

Deflater::Deflater(bool keepWindow, int windowBits) : stream_(std::make_unique<Stream>()), keepWindow_(keepWindow) {
    isal_zstream& z = stream_->z;
    isal_deflate_init(&z);
    isal_deflate_set_hufftables(&z, nullptr, IGZIP_HUFFTABLE_STATIC);
    z.level = 0;
    z.gzip_flag = IGZIP_DEFLATE;
    z.hist_bits = static_cast<std::uint16_t>(windowBits);
    // A full flush also forgets the window, so the next message stands alone.
    z.flush = keepWindow ? SYNC_FLUSH : FULL_FLUSH;
    z.end_of_stream = 0;
}

Deflater::~Deflater() = default;

bool Deflater::compress(std::string_view message, std::string& out) {
    isal_zstream& z = stream_->z;
    const std::size_t start = out.size();
    // The fixed code spends at most 9 bits on a byte; blocks and the flush add
    // a few bytes, and the loop below grows the room if that is ever short.
    std::size_t room = message.size() + message.size() / 8 + 64;
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(message.data()));
    z.avail_in = static_cast<std::uint32_t>(message.size());
    std::size_t used = start;
    for (;;) {
        out.resize(used + room);
        z.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
        z.avail_out = static_cast<std::uint32_t>(room);
        if (isal_deflate(&z) != COMP_OK) {
            out.resize(start);
            return false;
        }
        used += room - z.avail_out;
        if (z.avail_in == 0 && z.avail_out > 0) break;
        room *= 2;
    }
    out.resize(used);
    // The sync flush ends in an empty stored block, 00 00 FF FF, which
    // permessage-deflate drops and the receiver puts back.
    if (used - start >= 4 && out.compare(used - 4, 4, std::string_view("\0\0\xFF\xFF", 4)) == 0) out.resize(used - 4);
    return true;
}

}  // namespace tarnel::sim::server
