#pragma once
// The sending side of permessage-deflate, for tests: raw DEFLATE with a
// sync flush per message and the 0x00 0x00 0xFF 0xFF tail stripped.

#include <zlib.h>

#include <string>
#include <string_view>

namespace tarnel::ws::testing {

class Deflater {
public:
    explicit Deflater(int windowBits = 15) {
        deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY);
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // finalBlock ends the stream with a final block instead of a sync flush.
    std::string compress(std::string_view message, bool finalBlock = false) {
        std::string out;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.data()));
        z_.avail_in = static_cast<uInt>(message.size());
        unsigned char chunk[16384];
        do {
            z_.next_out = chunk;
            z_.avail_out = sizeof chunk;
            deflate(&z_, finalBlock ? Z_FINISH : Z_SYNC_FLUSH);
            out.append(reinterpret_cast<char*>(chunk), sizeof chunk - z_.avail_out);
        } while (z_.avail_out == 0);
        if (!finalBlock && out.size() >= 4) out.resize(out.size() - 4);
        return out;
    }

    void reset() { deflateReset(&z_); }
    void setDictionary(std::string_view dict) {
        deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(dict.data()), static_cast<uInt>(dict.size()));
    }

private:
    z_stream z_{};
};

}  // namespace tarnel::ws::testing
