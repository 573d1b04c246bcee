#include "render/render.hpp"

#include <cstring>

#include "lib/text/controls.hpp"
#include "lib/text/short_bytes.hpp"
#include "lib/text/utf8.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/road.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

namespace {

constexpr std::size_t clockWidth = 8, channelWidth = 8, typeWidth = 9;

// The clock column, "hh:mm:ss": its eight bytes, no terminating NUL. UTC
// whatever the local zone: a system_clock reading counts from the Unix
// epoch, so the time of day needs no zone at all.
const char* utcClock(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    constexpr long long secondsPerDay = 24 * 60 * 60;
    // Seconds into the day; floored, so a time before 1970 counts from its
    // own midnight as well.
    long long secs = floor<seconds>(now).time_since_epoch().count() % secondsPerDay;
    if (secs < 0) secs += secondsPerDay;
    // Many events share a second: its text is worked out once.
    thread_local long long shown = -1;
    thread_local char text[clockWidth];
    if (secs != shown) {
        shown = secs;
        const char fresh[clockWidth] = {
            static_cast<char>('0' + secs / 36000),   static_cast<char>('0' + secs / 3600 % 10), ':',
            static_cast<char>('0' + secs / 600 % 6), static_cast<char>('0' + secs / 60 % 10),   ':',
            static_cast<char>('0' + secs % 60 / 10), static_cast<char>('0' + secs % 10)};
        std::memcpy(text, fresh, sizeof text);
    }
    return text;
}

const style::Style& typeStyle(std::string_view type) {
    return type == "new" || type == "new_tx" || type == "complete" ? goodStyle : type == "remove" ? badStyle : dimStyle;
}

std::string_view shownType(std::string_view type) { return type == "new_tx" ? "new" : type; }

void appendType(std::string& out, std::string_view type, style::Profile profile) {
    appendColumn(out, typeStyle(type), shownType(type), typeWidth, profile);
}

void appendBody(std::string& out, SwapPairs& swapPairs, std::string_view channel, std::string_view type,
                const json::Scanned& data, bool& noisy, style::Profile profile) {
    const bool snapshot = type == "snapshot";
    if (channel == "mempool") {
        mempoolBody(out, data, noisy, profile);
    } else if (channel == "swaps") {
        // The swaps formatter sees snapshots too: it keeps the pair memory.
        swapsBody(out, swapPairs, type, data, profile);
        if (snapshot) snapshotBody(out, profile);
    } else if (channel == "mimir" || channel == "pools" || channel == "inbound") {
        if (snapshot) {
            snapshotBody(out, profile);
        } else if (channel == "mimir") {
            mimirBody(out, type, data, noisy);
        } else if (channel == "pools") {
            poolsBody(out, type, data, profile);
        } else {
            inboundBody(out, type, data, profile);
        }
    } else {
        fallbackBody(out, data.bytes());
    }
}

}  // namespace

// The layout of a line, the road's last step.
bool Road::appendLine(std::string& out, std::string_view channel, std::string_view type, const json::Scanned& data,
                      std::chrono::system_clock::time_point now, style::Profile profile) {
    // Every piece is written where it goes: no piece is built on its own.
    const std::string_view shown = shownType(type);
    if (profile == style::Profile::none && channel.size() <= channelWidth && shown.size() <= typeWidth &&
        text::allPrintableAscii(channel) && text::allPrintableAscii(shown)) {
        // The usual head of a line, without colour: three columns of plain
        // text laid out in place and appended at once.
        char head[clockWidth + channelWidth + typeWidth + 3];
        std::memset(head, ' ', sizeof head);
        std::memcpy(head, utcClock(now), clockWidth);
        // copyShort, not memcpy: an absent name is an empty view whose data
        // may be null.
        text::copyShort(head + clockWidth + 1, channel.data(), channel.size());
        text::copyShort(head + clockWidth + channelWidth + 2, shown.data(), shown.size());
        out.append(head, sizeof head);
    } else {
        dimStyle.open(out, profile);
        out.append(utcClock(now), clockWidth);
        dimStyle.close(out, profile);
        out.push_back(' ');
        appendColumn(out, channelStyle(channel), channel, channelWidth, profile);
        out.push_back(' ');
        appendType(out, type, profile);
        out.push_back(' ');
    }
    bool noisy = false;
    appendBody(out, swapPairs, channel, type, data, noisy, profile);
    return noisy;
}

std::string formatType(std::string_view type, style::Profile profile) {
    std::string out;
    appendType(out, type, profile);
    return out;
}

}  // namespace tarnel::render
