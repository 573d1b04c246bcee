#pragma once
// A monitor record sized like a terminal, on a fixed monotonic clock, and
// the pieces expected screens are written with.

#include <chrono>
#include <string>
#include <vector>

#include "feed/channels.hpp"
#include "monitor/model.hpp"

namespace tarnel::screens::testing {

using namespace std::chrono;

inline const steady_clock::time_point steadyNow = steady_clock::time_point{} + hours(1000);

inline monitor::model makeModel(std::int64_t width = 40, std::int64_t height = 16,
                                std::string_view channels = "swaps,pools,inbound,mempool,mimir") {
    monitor::model m("ws://feed.test/tarnel", feed::parseChannelList(channels));
    m.clock.wall = [] { return sys_days{2024y / May / 1} + hours(12); };
    m.clock.steady = [] { return steadyNow; };
    m.colours = style::Profile::none;
    m.width = width;
    m.height = height;
    return m;
}

// A stored event with a given line (and payload), as the screens see it.
inline void store(monitor::model& m, std::string channel, std::string line, bool noisy = false, std::string raw = {}) {
    tarnel::render::rendered r;
    r.channel = std::move(channel);
    r.line = std::move(line);
    r.noisy = noisy;
    r.raw = std::move(raw);
    m.events.push_back(std::move(r));
}

// The screen's lines; the last one is whatever follows the last line break.
inline std::vector<std::string> linesOf(const std::string& screen) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = screen.find('\n', start);
        lines.push_back(screen.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return lines;
        start = nl + 1;
    }
}

inline std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A piece in a palette colour, as the 256-colour profile writes it.
inline std::string fg(int colour, std::string_view text) {
    return "\x1b[38;5;" + std::to_string(colour) + "m" + std::string(text) + "\x1b[0m";
}
inline std::string dim(std::string_view text) { return fg(243, text); }
inline std::string bold(std::string_view text) { return "\x1b[1m" + std::string(text) + "\x1b[0m"; }

inline const std::vector<std::string> banner = {
    R"(   _____  _    ___  _  _ ___ _)",
    R"(  |_   _|/_\  | _ \| \| __| |)",
    R"(    | | / _ \ |   /| .` | _|| |__)",
    R"(    |_|/_/ \_\|_|_\|_|\_|___|____|)",
};

}  // namespace tarnel::screens::testing
