#pragma once
// A monitor record on fixed clocks and plain text, and a short way to hand
// it one message.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "feed/batch.hpp"
#include "feed/channels.hpp"
#include "feed/connect.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor::testing {

using namespace std::chrono;

inline const system_clock::time_point wallNow = sys_days{2024y / May / 1} + hours(12);
inline const steady_clock::time_point steadyNow = steady_clock::time_point{} + hours(1000);

inline model makeModel(std::string_view channels = "swaps,pools,inbound,mempool,mimir") {
    model m("ws://feed.test/tarnel", feed::parseChannelList(channels));
    m.clock.wall = [] { return wallNow; };
    m.clock.steady = [] { return steadyNow; };
    m.colours = style::Profile::none;
    return m;
}

// Hands m one message; the command comes back through `cmd`.
inline void step(model& m, tui::Msg msg, tui::Cmd& cmd) {
    auto [next, c] = std::move(m).Update(std::move(msg));
    m = std::move(next);
    cmd = std::move(c);
}
inline tui::Cmd step(model& m, tui::Msg msg) {
    tui::Cmd cmd;
    step(m, std::move(msg), cmd);
    return cmd;
}

inline feed::eventMsg ev(std::string channel, std::string type, std::string data = "{}") {
    return feed::eventMsg{std::move(channel), std::move(type), std::move(data)};
}

// The events as the reader hands them on when they come together: one
// batch out of `pool`, each payload scanned as the envelope's decoder would
// have (a payload that is not JSON keeps its bytes, unscanned).
inline feed::eventBatchMsg batchOf(feed::BatchPool& pool, const std::vector<feed::eventMsg>& msgs) {
    feed::eventBatchMsg batch = pool.take();
    for (const feed::eventMsg& m : msgs) {
        feed::event e;
        e.Channel.view = m.channel;
        e.Type.view = m.type;
        e.Data.scan(m.data);
        batch.add(e);
    }
    return batch;
}

inline tui::KeyMsg key(std::string name) { return tui::KeyMsg{std::move(name)}; }

}  // namespace tarnel::monitor::testing
