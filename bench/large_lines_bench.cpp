// The monitor against a feed whose every event is as large as a message may
// be: 2000 pools events whose asset fills the payload, so that each line is
// near 1 MiB (a column pads its text and never cuts it). Beside them, as the
// peer of every figure, the same events with a short asset. Taken in through
// Update with a text filter in force, as the loop does it; then the main
// screen is built, frame after frame, with no new event, after one new
// event, and after the filter changed. The large kind runs first and prints
// the process's peak resident memory.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "feed/connect.hpp"
#include "monitor/model.hpp"
#include "screens/screens.hpp"

namespace {

using tarnel::monitor::model;

constexpr std::size_t eventCount = 2000;
// What the feed's 1 MiB message leaves for the payload beside the envelope.
constexpr std::size_t largePayload = (std::size_t{1} << 20) - 100;

enum Kind { large, small };
const char* const kindNames[] = {"lines of ~1 MiB", "lines of ~100 bytes"};

std::string poolsPayload(Kind kind) {
    const std::string head = R"({"asset":"BTC.BTC)";
    const std::string tail = R"(","balance_rune":"100000000","balance_asset":"200000000","status":"Available"})";
    const std::size_t pad = kind == large ? largePayload - head.size() - tail.size() : 0;
    return head + std::string(pad, 'B') + tail;
}

model takeIn(Kind kind) {
    model m("ws://127.0.0.1/tarnel", tarnel::feed::parseChannelList("swaps,pools,inbound,mempool,mimir"));
    m.colours = tarnel::style::Profile::ansi256;
    m.width = 160;
    m.height = 50;
    m.connected = true;
    m.connectedAt = std::chrono::steady_clock::now();
    m.filter = "btc";
    const std::string payload = poolsPayload(kind);
    for (std::size_t i = 0; i < eventCount; ++i) {
        auto [after, cmd] = std::move(m).Update(tarnel::feed::eventMsg{"pools", "update", payload});
        m = std::move(after);
    }
    return m;
}

// One record of each kind for the whole program, made at the first call:
// the large one held gigabytes while the list was bounded by its count
// alone.
model& shared(Kind kind) {
    static model largeModel = takeIn(large);
    static model smallModel = takeIn(small);
    return kind == large ? largeModel : smallModel;
}

std::size_t storedBytes(const model& m) {
    std::size_t bytes = 0;
    for (const auto& e : m.events) bytes += e.line.size() + e.raw.size() + e.channel.size() + e.typ.size();
    return bytes;
}

void report(benchmark::State& state, Kind kind, const model& m) {
    state.counters["stored"] = static_cast<double>(m.events.size());
    state.counters["stored_MiB"] = static_cast<double>(storedBytes(m)) / (1 << 20);
    if (kind == large) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    }
    state.SetLabel(std::string(kindNames[kind]) + ", filter \"" + m.filter + "\"");
}

// Frames with nothing new: the tick, a key that changes nothing listed.
void BM_Redraw(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    model& m = shared(kind);
    for (auto _ : state) {
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
    report(state, kind, m);
}
BENCHMARK(BM_Redraw)->Arg(large)->Arg(small)->Unit(benchmark::kMillisecond);

// One more event of the same kind taken in, then its frame: what a feed of
// such events costs the loop per event while the filter is in force.
void BM_EventThenRedraw(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    model& m = shared(kind);
    const std::string payload = poolsPayload(kind);
    for (auto _ : state) {
        state.PauseTiming();
        tarnel::tui::Msg msg = tarnel::feed::eventMsg{"pools", "update", payload};
        state.ResumeTiming();
        auto [after, cmd] = std::move(m).Update(std::move(msg));
        m = std::move(after);
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
    report(state, kind, m);
}
BENCHMARK(BM_EventThenRedraw)->Arg(large)->Arg(small)->Unit(benchmark::kMillisecond);

// A key typed into the filter, then its frame: every stored line is tested
// against the new text.
void BM_FilterKeyThenRedraw(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    model& m = shared(kind);
    const std::string before = m.filter;
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        m.filter = longer ? before + "." : before;
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
    m.filter = before;
    report(state, kind, m);
}
BENCHMARK(BM_FilterKeyThenRedraw)->Arg(large)->Arg(small)->Unit(benchmark::kMillisecond);

}  // namespace
