#include <atomic>
#include <cstdint>
#include <cstring>

#include "lib/text/ascii.hpp"
#include "lib/text/case.hpp"
#include "lib/text/columns.hpp"
#include "lib/text/utf8.hpp"
#include "monitor/channel_set.hpp"
#include "monitor/filter.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor {

namespace {

// A code point's lower-case form can take one byte more than the code point
// itself (U+023A, two bytes, becomes U+2C65, three), never more.
constexpr std::size_t maxGrowth(std::size_t n) { return n + n / 2 + 4; }

// s lower-cased, every character by its one-to-one mapping, written into
// `buf` (grown, never shrunk, so a pass over many lines allocates once);
// bytes that are not valid UTF-8 stay as they are. With `visible`, the
// styling sequences are left out: only what the screen shows remains.
// Returns a view of buf.
std::string_view lowerInto(std::string& buf, std::string_view s, bool visible) {
    if (buf.size() < maxGrowth(s.size())) buf.resize(maxGrowth(s.size()));
    char* out = buf.data();
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII up to the next sequence or character beyond it, in the
        // kernel's steps. buf has room for the rest of s at out: out has
        // gained a byte at most for every two that i has passed.
        const std::size_t n = text::lowerAsciiRun(s.substr(i), out, visible);
        out += n;
        i += n;
        if (i == s.size()) break;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0x1B && visible) {
            i += text::sequenceLength(s, i);
            continue;
        }
        const text::Decoded d = text::decodeAt(s, i);
        if (!d.valid) {
            *out++ = s[i++];
            continue;
        }
        const char32_t lower = text::toLower(d.codePoint);
        std::string encoded;  // four bytes at most: no allocation
        text::appendUtf8(encoded, lower);
        std::memcpy(out, encoded.data(), encoded.size());
        out += encoded.size();
        i += d.length;
    }
    return {buf.data(), static_cast<std::size_t>(out - buf.data())};
}

// Numbers for filter texts, never 0 (a line not asked yet) and never given
// twice in the process.
std::uint64_t newTextNumber() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Visible model::filtered() const {
    // Nothing can be left out: the stored list itself, with events of
    // unknown channels too, since no record is looked at.
    if (filter.empty() && !hideNoisyTx && allKnownEnabled(channels)) return Visible(std::span(events));

    std::uint64_t number = 0;  // the filter text's, when there is one
    if (!filter.empty()) {
        if (!matched_) matched_ = std::make_unique<MatchedFilter>();
        if (matched_->number == 0 || filter != matched_->text) {
            matched_->text = filter;
            matched_->number = newTextNumber();
        }
        number = matched_->number;
    }
    std::string needleBuf;
    std::string_view needle;  // lowered once a line needs asking
    std::string lineBuf;

    std::vector<const tarnel::render::rendered*> picked;
    picked.reserve(events.size());
    for (const auto& e : events) {
        if (!isEnabled(channels, e.channel)) continue;
        if (hideNoisyTx && e.noisy) continue;
        if (number != 0) {
            if (e.match.text != number) {
                if (needle.empty()) needle = lowerInto(needleBuf, filter, false);
                // The line as the screen shows it: its styling sequences are
                // no text to match, and do not stand between the pieces they
                // style.
                e.match = {number, lowerInto(lineBuf, e.line, true).find(needle) != std::string_view::npos};
            }
            if (!e.match.holds) continue;
        }
        picked.push_back(&e);
    }
    return Visible(std::move(picked));
}

}  // namespace tarnel::monitor
