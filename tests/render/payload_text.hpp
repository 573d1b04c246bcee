#pragma once
// The formatters take a payload as a scan found it; the tests write payloads
// as text and compare bodies as texts of their own. These take the text,
// scan it and hand it on, and give the body alone, so that a table of cases
// reads as the feed's bytes.

#include <string>
#include <string_view>

#include <chrono>

#include "lib/json/scanned.hpp"
#include "render/channels.hpp"
#include "render/road.hpp"

namespace tarnel::render::payload_text {

// Views into `bytes`: use it within the expression that made the text.
inline json::Scanned scanned(std::string_view bytes) {
    json::Scanned s;
    s.scan(bytes);
    return s;
}

// The bodies as texts of their own.
inline std::string poolsBody(std::string_view type, std::string_view data, style::Profile profile) {
    std::string out;
    render::poolsBody(out, type, scanned(data), profile);
    return out;
}
inline std::string inboundBody(std::string_view type, std::string_view data, style::Profile profile) {
    std::string out;
    render::inboundBody(out, type, scanned(data), profile);
    return out;
}
inline std::string swapsBody(SwapPairs& pairs, std::string_view type, std::string_view data, style::Profile profile) {
    std::string out;
    render::swapsBody(out, pairs, type, scanned(data), profile);
    return out;
}
inline std::string mimirBody(std::string_view type, std::string_view data, bool& noisy) {
    std::string out;
    render::mimirBody(out, type, scanned(data), noisy);
    return out;
}
inline std::string mempoolBody(std::string_view data, bool& noisy, style::Profile profile) {
    std::string out;
    render::mempoolBody(out, scanned(data), noisy, profile);
    return out;
}
inline void prefillSwapPairs(SwapPairs& pairs, std::string_view data) {
    render::prefillSwapPairs(pairs, scanned(data));
}

// One envelope's record, its payload given as text and scanned on the road,
// as the monitor takes in a message made without its scan.
inline rendered render(Road& road, std::string_view channel, std::string_view type, std::string data,
                       std::chrono::system_clock::time_point now, style::Profile profile) {
    const json::Scanned& scan = road.scan(data);
    return road.render(channel, type, std::move(data), scan, now, profile);
}

}  // namespace tarnel::render::payload_text
