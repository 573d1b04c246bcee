#include "render/render.hpp"

#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

namespace {

// The clock column is UTC whatever the local zone: a system_clock reading
// counts from the Unix epoch, so the time of day needs no zone at all.
void appendUtcClock(std::string& out, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto secs = floor<seconds>(now);
    const hh_mm_ss time(secs - floor<days>(secs));
    const auto two = [&out](long n) {
        out.push_back(static_cast<char>('0' + n / 10));
        out.push_back(static_cast<char>('0' + n % 10));
    };
    two(time.hours().count());
    out.push_back(':');
    two(time.minutes().count());
    out.push_back(':');
    two(time.seconds().count());
}

// Feed text padded to `width` code points, scrubbed of controls. Each control
// is one code point and becomes one U+FFFD, so the padding is the same
// before and after the scrub.
std::string column(std::string_view feedText, std::size_t width) {
    if (text::isClean(feedText)) return text::padRight(feedText, width);
    return text::padRight(text::sanitize(feedText), width);
}

std::string body(SwapPairs& swapPairs, std::string_view channel, std::string_view type, std::string_view data,
                 bool& noisy, style::Profile profile) {
    const bool snapshot = type == "snapshot";
    if (channel == "mempool") return mempoolBody(data, noisy, profile);
    if (channel == "swaps") {
        // The swaps formatter sees snapshots too: it keeps the pair memory.
        std::string swaps = swapsBody(swapPairs, type, data, profile);
        return snapshot ? snapshotBody(profile) : swaps;
    }
    if (channel == "mimir") return snapshot ? snapshotBody(profile) : mimirBody(type, data, noisy);
    if (channel == "pools") return snapshot ? snapshotBody(profile) : poolsBody(type, data, profile);
    if (channel == "inbound") return snapshot ? snapshotBody(profile) : inboundBody(type, data, profile);
    return fallbackBody(data);
}

}  // namespace

rendered render(SwapPairs& swapPairs, std::string_view channel, std::string_view type, std::string data,
                std::chrono::system_clock::time_point now) {
    return render(swapPairs, channel, type, std::move(data), now, style::outputProfile());
}

rendered render(SwapPairs& swapPairs, std::string_view channel, std::string_view type, std::string data,
                std::chrono::system_clock::time_point now, style::Profile profile) {
    rendered r;
    r.ts = now;
    r.raw = std::move(data);
    const std::string text = body(swapPairs, channel, type, r.raw, r.noisy, profile);

    std::string clock;
    appendUtcClock(clock, now);

    // Four styled columns of a few dozen bytes plus the body.
    r.line.reserve(96 + channel.size() + type.size() + text.size());
    dimStyle.renderTo(r.line, clock, profile);
    r.line.push_back(' ');
    channelStyle(channel).renderTo(r.line, column(channel, 8), profile);
    r.line.push_back(' ');
    r.line.append(formatType(type, profile));
    r.line.push_back(' ');
    r.line.append(text);

    r.channel = channel;
    r.typ = type;
    return r;
}

std::string formatType(std::string_view type) { return formatType(type, style::outputProfile()); }

std::string formatType(std::string_view type, style::Profile profile) {
    const style::Style& style = type == "new" || type == "new_tx" || type == "complete" ? goodStyle
                                : type == "remove"                                       ? badStyle
                                                                                          : dimStyle;
    return style.render(column(type == "new_tx" ? "new" : type, 9), profile);
}

}  // namespace tarnel::render
