#pragma once
// Pieces of an envelope appended to a string in place: numbers without
// temporaries, random identifiers straight from the generator, and the
// envelope frame. Every text the network writes is its own ASCII without
// quotes or backslashes, so nothing here escapes.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feed/channels.hpp"
#include "tarnel-sim/network/random.hpp"

namespace tarnel::sim::network {

// Positions in feed::knownChannels.
enum ChannelIndex : std::size_t { swapsChannel, poolsChannel, inboundChannel, mempoolChannel, mimirChannel };
static_assert(feed::knownChannels[swapsChannel] == "swaps" && feed::knownChannels[poolsChannel] == "pools" &&
              feed::knownChannels[inboundChannel] == "inbound" && feed::knownChannels[mempoolChannel] == "mempool" &&
              feed::knownChannels[mimirChannel] == "mimir");

inline constexpr std::string_view upperHex = "0123456789ABCDEF";
inline constexpr std::string_view lowerHex = "0123456789abcdef";
inline constexpr std::string_view bech32Chars = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
inline constexpr std::string_view base58Chars = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

inline void appendUint(std::string& out, std::uint64_t v) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

inline void appendInt(std::string& out, std::int64_t v) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

// n characters drawn from `alphabet`. An alphabet of 16 or 32 characters takes
// its picks out of one draw of the generator at a time.
inline void appendRandom(std::string& out, Rng& rng, std::string_view alphabet, std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    char* o = out.data() + at;
    if (alphabet.size() == 16 || alphabet.size() == 32) {
        const int bits = alphabet.size() == 16 ? 4 : 5;
        const std::uint64_t mask = alphabet.size() - 1;
        const int perDraw = 64 / bits;
        for (std::size_t i = 0; i < n;) {
            std::uint64_t draw = rng.next();
            for (int k = 0; k < perDraw && i < n; ++k, ++i, draw >>= bits) o[i] = alphabet[draw & mask];
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) o[i] = alphabet[rng.below(alphabet.size())];
}

// {"channel":"…","type":"…","data": — the caller appends the payload, then
// endEnvelope closes the object. Replaces what `out` held.
inline void beginEnvelope(std::string& out, std::size_t channel, std::string_view type) {
    using namespace std::string_view_literals;
    out.clear();
    out += R"({"channel":")"sv;
    out += feed::knownChannels[channel];
    out += R"(","type":")"sv;
    out += type;
    out += R"(","data":)"sv;
}

inline void endEnvelope(std::string& out) { out += '}'; }

}  // namespace tarnel::sim::network
