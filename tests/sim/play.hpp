#pragma once
// A network played for a number of events, with what a test needs to look
// at afterwards, and a small reader for the members of a payload.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "feed/event.hpp"
#include "lib/json/value.hpp"
#include "support/json.hpp"
#include "tarnel-sim/network/network.hpp"

namespace tarnel::sim::network::testing {

struct Step {
    std::string envelope;
    std::size_t channel;  // what next() returned
    double clock;         // clock() and height() right after it
    std::int64_t height;
};

struct Played {
    std::string snapshot;  // taken before the first event
    std::int64_t startHeight;
    std::vector<Step> steps;
};

inline Played play(std::uint64_t seed, std::size_t events) {
    Network net(seed);
    Played p;
    net.snapshot(p.snapshot);
    p.startHeight = net.height();
    p.steps.reserve(events);
    std::string out;
    for (std::size_t i = 0; i < events; ++i) {
        const std::size_t channel = net.next(out);
        p.steps.push_back({out, channel, net.clock(), net.height()});
    }
    return p;
}

// The members of a JSON object by name, as views into `data` (which must
// outlive the map); empty for anything that is not an object.
inline std::map<std::string, json::Value, std::less<>> members(std::string_view data) {
    std::map<std::string, json::Value, std::less<>> out;
    const auto doc = json::parse(data);
    if (!doc || doc->kind != json::Kind::object) return out;
    json::Members m(*doc);
    std::string_view key;
    json::Value v;
    while (m.next(key, v)) out[json::testing::decodeString(key)] = v;
    return out;
}

// A member's text: a string's content, any other value's raw JSON; empty
// when absent.
inline std::string text(const std::map<std::string, json::Value, std::less<>>& m, std::string_view name) {
    const auto it = m.find(name);
    if (it == m.end()) return {};
    return it->second.kind == json::Kind::string ? json::testing::decodeString(it->second.raw)
                                                 : std::string(it->second.raw);
}

inline bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Failures collected over many events, reported together with the offending
// lines (the first few of them).
class Failures {
public:
    void add(std::string_view what, std::string_view line) {
        ++count_;
        if (count_ <= 12) report_ += std::string(what) + ": " + std::string(line) + "\n";
    }
    bool empty() const { return count_ == 0; }
    std::string report() const { return std::to_string(count_) + " failures\n" + report_; }

private:
    std::size_t count_ = 0;
    std::string report_;
};

}  // namespace tarnel::sim::network::testing
