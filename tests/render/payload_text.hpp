#pragma once
// The formatters take a payload as a scan found it; the tests write payloads
// as text. These take the text, scan it and hand it on, so that a table of
// cases reads as the feed's bytes.

#include <string>
#include <string_view>

#include "lib/json/scanned.hpp"
#include "render/channels.hpp"

namespace tarnel::render::payload_text {

// Views into `bytes`: use it within the expression that made the text.
inline json::Scanned scanned(std::string_view bytes) {
    json::Scanned s;
    s.scan(bytes);
    return s;
}

inline std::string poolsBody(std::string_view type, std::string_view data, style::Profile profile) {
    return render::poolsBody(type, scanned(data), profile);
}
inline std::string inboundBody(std::string_view type, std::string_view data, style::Profile profile) {
    return render::inboundBody(type, scanned(data), profile);
}
inline std::string swapsBody(SwapPairs& pairs, std::string_view type, std::string_view data, style::Profile profile) {
    return render::swapsBody(pairs, type, scanned(data), profile);
}
inline std::string mimirBody(std::string_view type, std::string_view data, bool& noisy) {
    return render::mimirBody(type, scanned(data), noisy);
}
inline std::string mempoolBody(std::string_view data, bool& noisy, style::Profile profile) {
    return render::mempoolBody(scanned(data), noisy, profile);
}
inline void prefillSwapPairs(SwapPairs& pairs, std::string_view data) {
    render::prefillSwapPairs(pairs, scanned(data));
}

}  // namespace tarnel::render::payload_text
