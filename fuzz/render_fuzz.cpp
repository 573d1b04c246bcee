// Events from arbitrary bytes through render, on every channel: the
// formatters, the memo decoder behind mempool, and the swap pair memory,
// which lives across the inputs of a run with room for only a few swaps, as
// it lives across the events of a session.
//
// Input: a channel byte, a type byte, a clock byte, then the payload. A
// channel or type byte from 0xE0 up takes a length byte and that many bytes
// as the name instead of one from the tables. The "mempool tx" channel wraps
// the payload as base64 in {"tx": ...}, so that the memo decoder sees
// arbitrary transaction bytes.
//
// Every line must hold no control character of the feed's (only the
// program's own SGR sequences), start with the clock, read the same in
// every colour profile once the sequences are taken out, and be the same
// from a scan of the payload alone as from the members the envelope's pass
// records; the
// memories that saw the same events must stay the same size, within their
// room.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/json/record.hpp"
#include "lib/json/scanned.hpp"
#include "lib/text/base64.hpp"
#include "render/road.hpp"
#include "support.hpp"

namespace tarnel::fuzz {
namespace {

// clang-format off
constexpr std::array<std::string_view, 11> channels = {
    "swaps", "pools", "inbound", "mempool", "mimir", "blocks", "", "mempool tx", "mimir\x1b[2J", "\xC2\x9B" "7m",
    "sw\xE2\x80\xAE" "aps"};
constexpr std::array<std::string_view, 12> types = {
    "new", "complete", "snapshot", "update", "new_tx", "set", "remove", "heartbeat", "", "upd\tate", "\x1b]0;x\a",
    "\xF0\x9F\x98\x80"};
// clang-format on

std::string_view pick(Input& in, std::span<const std::string_view> table) {
    const std::uint8_t b = in.byte();
    if (b >= 0xE0) return in.text();
    return table[b % table.size()];
}

constexpr std::size_t room = 6;

// One road per way of rendering, each with its pair memory, all fed the
// same events.
render::Road plain(room), colour(room), aloneRoad(room), envelopeRoad(room);

std::string clockOf(std::chrono::system_clock::time_point now) {
    long long s = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    s %= 86400;
    if (s < 0) s += 86400;
    char text[9];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    Input in(data, size);
    std::string_view channel = pick(in, channels);
    const std::string_view type = pick(in, types);
    const auto now =
        std::chrono::system_clock::time_point{} + std::chrono::seconds(static_cast<std::int8_t>(in.byte()) * 1000003LL);
    std::string payload(in.rest());
    if (channel == "mempool tx") {
        channel = "mempool";
        std::string tx = R"({"tx":")";
        text::base64EncodeTo(tx, payload);
        payload = tx + R"("})";
    }

    // Without colour, and in one of the colour profiles, picked by the size.
    const style::Profile profile = size % 2 ? style::Profile::ansi16 : style::Profile::ansi256;
    json::Scanned alone;
    alone.scan(payload);
    const render::rendered none = plain.render(channel, type, std::string(payload), alone, now, style::Profile::none);
    const render::rendered ansi = colour.render(channel, type, std::string(payload), alone, now, profile);

    FUZZ_CHECK(findControl(none.line) == std::string::npos && none.line.find('\x1b') == std::string::npos, none.line);
    FUZZ_CHECK(findForeignControl(ansi.line) == std::string::npos, ansi.line);
    FUZZ_CHECK(stripSgr(ansi.line) == none.line, ansi.line);
    FUZZ_CHECK(none.line.substr(0, 9) == clockOf(now) + " ", none.line);
    FUZZ_CHECK(none.noisy == ansi.noisy);
    FUZZ_CHECK(none.raw == payload && none.channel == channel && none.typ == type);

    // What the envelope's pass hands on: the payload's bytes without the
    // white space around them, its members recorded on the way.
    if (alone.valid()) {
        const std::string envelope = R"({"channel":"x","data":)" + payload + "}";
        // As an envelope keeps it: without the white space around it.
        json::Scanned trimmed;
        trimmed.scan(alone.value().raw);
        json::Scanned fromEnvelope;
        json::Record record;
        record.field("data", fromEnvelope);
        FUZZ_CHECK(record.decode(envelope) == json::Status::ok, envelope);
        bool noisy = false;
        const std::string lineAlone(aloneRoad.line(channel, type, trimmed, now, style::Profile::ansi256, noisy));
        const std::string_view lineFromEnvelope =
            envelopeRoad.line(channel, type, fromEnvelope, now, style::Profile::ansi256, noisy);
        FUZZ_CHECK(lineAlone == lineFromEnvelope, payload);
    }
    for (const render::Road* r : {&plain, &colour, &aloneRoad, &envelopeRoad}) {
        FUZZ_CHECK(r->swapPairs.size() <= room);
        FUZZ_CHECK(r->swapPairs.size() == plain.swapPairs.size(), "the memories parted");
    }
    return 0;
}
