// The main screen with the detail pane open on a payload of the feed's
// largest size (1 MiB): the first frame after the selection moved to it,
// which indents and wraps the whole payload, and the frames after it, which
// reuse that text; and the memory the kept text holds.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "feed/connect.hpp"
#include "feed/event.hpp"
#include "feed_sample.hpp"
#include "monitor/model.hpp"
#include "screens/pane_text.hpp"
#include "screens/screens.hpp"

namespace {

using tarnel::monitor::model;

constexpr std::size_t payloadSize = std::size_t{1} << 20;

enum Kind { snapshot, blob, broken };
const char* const kindNames[] = {"swaps snapshot of 1 MiB", "one string of 1 MiB", "1 MiB that is not JSON"};

// A swaps snapshot: thousands of small objects, many short lines once
// indented. `salt` makes payloads of equal size with different bytes.
std::string snapshotPayload(char salt) {
    std::string out = "[";
    for (int i = 0; out.size() < payloadSize - 300; ++i) {
        if (i) out += ',';
        out += R"({"tx_id":")" + std::string(56, salt) + std::to_string(10000000 + i) +
               R"(","source_asset":"BTC.BTC","target_asset":"ETH.ETH","count":3,"quantity":10,)"
               R"("in":"12345678","out":"87654321","last_height":19000000})";
    }
    return out + "]";
}

std::string payload(Kind kind, char salt) {
    switch (kind) {
        case snapshot: return snapshotPayload(salt);
        case blob: return R"({"blob":")" + std::string(payloadSize - 11, salt) + R"("})";
        case broken: {
            std::string s = snapshotPayload(salt);
            s.pop_back();  // one bracket short
            return s;
        }
    }
    return {};
}

// 2000 events of the sample, then two large ones of the same kind and size,
// at 160x50 with the pane open on the newest.
model paneModel(Kind kind) {
    model m("ws://127.0.0.1/tarnel", tarnel::feed::parseChannelList("swaps,pools,inbound,mempool,mimir"));
    m.colours = tarnel::style::Profile::ansi256;
    m.width = 160;
    m.height = 50;
    m.hideNoisyTx = false;
    tarnel::feed::event e;
    for (const auto& envelope : tarnel::bench::sampleEvents(3000)) {
        if (m.events.size() == tarnel::monitor::maxEvents - 2) break;
        if (tarnel::feed::decodeEvent(envelope, e)) {
            auto [after, cmd] = std::move(m).Update(tarnel::feed::eventMsgOf(e));
            m = std::move(after);
        }
    }
    for (const char salt : {'a', 'b'}) {
        auto [after, cmd] = std::move(m).Update(tarnel::feed::eventMsg{"blocks", "big", payload(kind, salt)});
        m = std::move(after);
    }
    m.showDetail = true;
    m.detailIdx = static_cast<std::int64_t>(m.events.size()) - 1;
    return m;
}

// kB from /proc/self/status.
double statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size()));
    }
    return 0;
}

// Runs first, once for each kind: the peak memory one first frame adds (the
// payload's text being made) and what stays held while the pane is open.
void BM_PaneMemory(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    model m = paneModel(kind);
    tarnel::screens::forgetPaneText();
    double peakBefore = 0, heldBefore = 0, peakAfter = 0, heldAfter = 0;
    for (auto _ : state) {
        peakBefore = statusKiB("VmHWM:");
        heldBefore = statusKiB("VmRSS:");
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
        peakAfter = statusKiB("VmHWM:");
        heldAfter = statusKiB("VmRSS:");
    }
    state.counters["peak_growth_MiB"] = (peakAfter - peakBefore) / 1024;
    state.counters["rss_growth_MiB"] = (heldAfter - heldBefore) / 1024;
    state.counters["kept_MiB"] = static_cast<double>(tarnel::screens::paneTextBytes()) / (1 << 20);
    state.SetLabel(kindNames[kind]);
    tarnel::screens::forgetPaneText();
}
BENCHMARK(BM_PaneMemory)->DenseRange(snapshot, broken)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every frame on another large payload, as with j and k between two of them:
// each one is indented and wrapped anew.
void BM_PaneFirstFrame(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    model m = paneModel(kind);
    const std::int64_t newest = m.detailIdx;
    for (auto _ : state) {
        m.detailIdx = m.detailIdx == newest ? newest - 1 : newest;
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetLabel(kindNames[kind]);
    tarnel::screens::forgetPaneText();
}
BENCHMARK(BM_PaneFirstFrame)->DenseRange(snapshot, broken)->Unit(benchmark::kMillisecond);

// The same selection frame after frame (the tick, events arriving), scrolled
// halfway down the text.
void BM_PaneLaterFrames(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    model m = paneModel(kind);
    m.detailScroll = static_cast<std::int64_t>(tarnel::screens::paneText(m.events.back().raw, m.width).lineCount() / 2);
    for (auto _ : state) {
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
    state.counters["pane_lines"] =
        static_cast<double>(tarnel::screens::paneText(m.events.back().raw, m.width).lineCount());
    state.SetLabel(kindNames[kind]);
    tarnel::screens::forgetPaneText();
}
BENCHMARK(BM_PaneLaterFrames)->DenseRange(snapshot, broken)->Unit(benchmark::kMicrosecond);

// The same screen with the pane closed, for comparison.
void BM_PaneClosed(benchmark::State& state) {
    model m = paneModel(snapshot);
    m.showDetail = false;
    for (auto _ : state) {
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(BM_PaneClosed)->Unit(benchmark::kMicrosecond);

}  // namespace
