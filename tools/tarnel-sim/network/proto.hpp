#pragma once
// Protocol-buffer fields written into a byte string as an encoder writes
// them: varint tags and lengths, fields in the order given, zero numbers and
// empty texts left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

class ProtoWriter {
public:
    explicit ProtoWriter(std::string& buf) : buf_(buf) {}

    void varint(std::uint64_t v) {
        if (v < 0x80) {  // tags and most lengths
            buf_ += static_cast<char>(v);
            return;
        }
        char bytes[10];
        std::size_t n = 0;
        for (; v >= 0x80; v >>= 7) bytes[n++] = static_cast<char>(v | 0x80);
        bytes[n++] = static_cast<char>(v);
        buf_.append(bytes, n);
    }
    void tag(int field, int wireType) {
        varint(static_cast<std::uint64_t>(field) << 3 | static_cast<unsigned>(wireType));
    }

    void uintField(int field, std::uint64_t v) {
        if (v == 0) return;
        tag(field, 0);
        varint(v);
    }
    void intField(int field, std::int64_t v) { uintField(field, static_cast<std::uint64_t>(v)); }
    void boolField(int field, bool v) { uintField(field, v ? 1 : 0); }
    void bytesField(int field, std::string_view v) {
        if (v.empty()) return;
        tag(field, 2);
        varint(v.size());
        buf_ += v;
    }

    // A nested message, or a text or byte field written in place through
    // bytes(): open writes the tag and holds one byte for the length; close
    // fills it in, moving the content up when the length takes more bytes.
    std::size_t open(int field) {
        tag(field, 2);
        buf_ += '\0';
        return buf_.size();
    }
    void close(std::size_t start) {
        std::size_t length = buf_.size() - start;
        char extra[3];
        std::size_t n = 0;
        buf_[start - 1] = static_cast<char>(length < 0x80 ? length : (length & 0x7F) | 0x80);
        for (length >>= 7; length != 0; length >>= 7)
            extra[n++] = static_cast<char>(length < 0x80 ? length : (length & 0x7F) | 0x80);
        if (n != 0) buf_.insert(start, extra, n);
    }

    std::string& bytes() { return buf_; }

private:
    std::string& buf_;
};

// Key, address and signature bytes: random, except that no three printable
// bytes ever stand together, counting the bytes already written before them.
// Real noise now and then spells a short word, which a reader of the
// printable stretches takes for a memo or a detail; a made-up network has no
// need to show those.
inline void appendNoise(std::string& buf, Rng& rng, std::size_t n) {
    const auto printable = [](unsigned char c) { return c >= 0x20 && c <= 0x7E; };
    int run = 0;
    for (std::size_t i = buf.size(); i > 0 && run < 2 && printable(static_cast<unsigned char>(buf[i - 1])); --i) ++run;
    const std::size_t at = buf.size();
    buf.resize(at + n);
    char* o = buf.data() + at;
    std::uint64_t draw = 0;
    for (std::size_t i = 0; i < n; ++i, draw >>= 8) {
        if (i % 8 == 0) draw = rng.next();
        auto b = static_cast<unsigned char>(draw);
        if (!printable(b)) {
            run = 0;
        } else if (run == 2) {
            b |= 0x80;
            run = 0;
        } else {
            ++run;
        }
        o[i] = static_cast<char>(b);
    }
}

}  // namespace tarnel::sim::network
