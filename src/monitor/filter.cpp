#include <cstdint>
#include <cstring>

#include <utf8proc.h>

#include "lib/text/utf8.hpp"
#include "monitor/channel_set.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor {

namespace {

constexpr std::uint64_t everyByte(std::uint8_t b) { return 0x0101010101010101ull * b; }

// Eight ASCII bytes at once: each of 'A'..'Z' gains the 0x20 bit. Adding to a
// byte below 0x80 never carries into the next one.
std::uint64_t lowerAscii8(std::uint64_t w) {
    const std::uint64_t atLeastA = w + everyByte(0x80 - 'A');
    const std::uint64_t aboveZ = w + everyByte(0x7F - 'Z');
    const std::uint64_t upper = atLeastA & ~aboveZ & everyByte(0x80);
    return w | (upper >> 2);
}

// A code point's lower-case form can take one byte more than the code point
// itself (U+023A, two bytes, becomes U+2C65, three), never more.
constexpr std::size_t maxGrowth(std::size_t n) { return n + n / 2 + 4; }

// s lower-cased, every character by its one-to-one mapping, written into
// `buf` (grown, never shrunk, so a pass over many lines allocates once);
// bytes that are not valid UTF-8 stay as they are. Returns a view of buf.
std::string_view lowerInto(std::string& buf, std::string_view s) {
    if (buf.size() < maxGrowth(s.size())) buf.resize(maxGrowth(s.size()));
    char* out = buf.data();
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if ((w & everyByte(0x80)) == 0) {
                w = lowerAscii8(w);
                std::memcpy(out, &w, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            *out++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b | 0x20 : b);
            ++i;
            continue;
        }
        const text::Decoded d = text::decodeAt(s, i);
        if (!d.valid) {
            *out++ = s[i++];
            continue;
        }
        const auto lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.codePoint)));
        std::string encoded;  // four bytes at most: no allocation
        text::appendUtf8(encoded, lower);
        std::memcpy(out, encoded.data(), encoded.size());
        out += encoded.size();
        i += d.length;
    }
    return {buf.data(), static_cast<std::size_t>(out - buf.data())};
}

}  // namespace

Visible model::filtered() const {
    // Nothing can be left out: the stored list itself, with events of
    // unknown channels too, since no record is looked at.
    if (filter.empty() && !hideNoisyTx && allKnownEnabled(channels)) return Visible(std::span(events));

    std::string needleBuf;
    const std::string_view needle = lowerInto(needleBuf, filter);
    std::string lineBuf;

    std::vector<const tarnel::render::rendered*> picked;
    picked.reserve(events.size());
    for (const auto& e : events) {
        if (!isEnabled(channels, e.channel)) continue;
        if (hideNoisyTx && e.noisy) continue;
        // The line as stored, styling sequences and all: with colour on, a
        // filter can match inside a sequence and cannot match across one.
        if (!needle.empty() && lowerInto(lineBuf, e.line).find(needle) == std::string_view::npos) continue;
        picked.push_back(&e);
    }
    return Visible(std::move(picked));
}

}  // namespace tarnel::monitor
