// The monitor's two hot paths: taking events in through Update (each one
// rendered and stored, as the loop does it, without drawing), and building
// the main screen over a full list with a text filter in force.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "feed/batch.hpp"
#include "feed/connect.hpp"
#include "feed/event.hpp"
#include "feed_sample.hpp"
#include "lib/style/style.hpp"
#include "monitor/model.hpp"
#include "screens/screens.hpp"

namespace {

using tarnel::monitor::model;
using tarnel::style::Profile;

constexpr std::size_t sampleCount = 50000;
// Events handed in per timed stretch: refilling them is left out of the time.
constexpr std::size_t batch = 10000;

// The sample's envelopes as the reader posts them: decoded, the payload's
// scan carried along for the loop.
const std::vector<tarnel::feed::eventMsg>& sampleMsgs() {
    static const std::vector<tarnel::feed::eventMsg> msgs = [] {
        std::vector<tarnel::feed::eventMsg> out;
        tarnel::feed::event e;
        for (const auto& envelope : tarnel::bench::sampleEvents(sampleCount)) {
            if (tarnel::feed::decodeEvent(envelope, e)) out.push_back(tarnel::feed::eventMsgOf(e));
        }
        return out;
    }();
    return msgs;
}

model newModel(Profile profile) {
    model m("ws://127.0.0.1/tarnel", tarnel::feed::parseChannelList("swaps,pools,inbound,mempool,mimir"));
    m.colours = profile;
    return m;
}

void BM_Intake(benchmark::State& state) {
    const auto profile = static_cast<Profile>(state.range(0));
    const auto& sample = sampleMsgs();
    model m = newModel(profile);
    std::vector<tarnel::tui::Msg> pending;
    pending.reserve(batch);
    std::size_t next = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pending.clear();
        for (std::size_t i = 0; i < batch; ++i) {
            pending.emplace_back(sample[next]);
            next = (next + 1) % sample.size();
        }
        state.ResumeTiming();
        for (auto& msg : pending) {
            auto [after, cmd] = std::move(m).Update(std::move(msg));
            m = std::move(after);
            benchmark::DoNotOptimize(cmd);
        }
        events += batch;
    }
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.SetLabel(profile == Profile::none ? "plain" : "256 colours");
}
BENCHMARK(BM_Intake)->Arg(int(Profile::none))->Arg(int(Profile::ansi256))->Unit(benchmark::kMillisecond);

// The sample's envelopes, for readers that decode them as they go.
const std::vector<std::string>& sampleEnvelopes() {
    static const std::vector<std::string> envelopes = tarnel::bench::sampleEvents(sampleCount);
    return envelopes;
}

// The whole road of an event on one thread, from the envelope to the stored
// record: decoded, made into what the reader posts and taken in through
// Update. Either one message an event (as the reader posted them before it
// batched), or the events in batches of the most it puts in one post, each
// given back to the reader's pool once taken in, as the loop lets it go.
// What the threads and the mailbox cost beside is not in it.
void BM_Road(benchmark::State& state) {
    const auto profile = static_cast<Profile>(state.range(0));
    const bool batched = state.range(1) != 0;
    const auto& sample = sampleEnvelopes();
    model m = newModel(profile);
    const auto pool = std::make_shared<tarnel::feed::BatchPool>();
    tarnel::feed::event e;
    std::size_t next = 0;
    std::size_t events = 0;
    const auto update = [&](tarnel::tui::Msg msg) {
        auto [after, cmd] = std::move(m).Update(std::move(msg));
        m = std::move(after);
        benchmark::DoNotOptimize(cmd);
    };
    for (auto _ : state) {
        for (std::size_t filled = 0; filled < batch;) {
            if (!batched) {
                if (tarnel::feed::decodeEvent(sample[next], e)) update(tarnel::feed::eventMsgOf(e));
                next = (next + 1) % sample.size();
                ++filled;
                continue;
            }
            tarnel::feed::eventBatchMsg b = pool->take();
            while (filled < batch && !b.full()) {
                if (tarnel::feed::decodeEvent(sample[next], e)) b.add(e);
                next = (next + 1) % sample.size();
                ++filled;
            }
            update(std::move(b));
        }
        events += batch;
    }
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(profile == Profile::none ? "plain" : "256 colours") +
                   (batched ? ", in batches" : ", a message each"));
}
BENCHMARK(BM_Road)->ArgsProduct({{int(Profile::none), int(Profile::ansi256)}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same events through render alone, heartbeats left out: what intake
// costs beyond the line itself.
void BM_RenderAlone(benchmark::State& state) {
    const auto profile = static_cast<Profile>(state.range(0));
    const auto& sample = sampleMsgs();
    tarnel::render::Road road;
    std::vector<tarnel::feed::eventMsg> pending;
    pending.reserve(batch);
    std::size_t next = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pending.clear();
        for (std::size_t i = 0; i < batch; ++i) {
            pending.push_back(sample[next]);
            next = (next + 1) % sample.size();
        }
        state.ResumeTiming();
        for (auto& e : pending) {
            if (e.type == "heartbeat") continue;
            const auto& payload = *e.payload();
            auto r =
                road.render(e.channel, e.type, std::move(e.data), payload, std::chrono::system_clock::now(), profile);
            benchmark::DoNotOptimize(r);
        }
        events += batch;
    }
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.SetLabel(profile == Profile::none ? "plain" : "256 colours");
}
BENCHMARK(BM_RenderAlone)->Arg(int(Profile::none))->Arg(int(Profile::ansi256))->Unit(benchmark::kMillisecond);

// A full list of 2000 events from the sample, a 160x50 terminal, connected.
model fullModel(Profile profile) {
    model m = newModel(profile);
    m.width = 160;
    m.height = 50;
    m.connected = true;
    m.connectedAt = std::chrono::steady_clock::now();
    for (const auto& msg : sampleMsgs()) {
        if (m.events.size() == tarnel::monitor::maxEvents) break;
        auto [after, cmd] = std::move(m).Update(tarnel::tui::Msg(msg));
        m = std::move(after);
    }
    return m;
}

const char* const filters[] = {"", "btc", "swaps", "zzz"};

void BM_View(benchmark::State& state) {
    const auto profile = static_cast<Profile>(state.range(0));
    const char* filter = filters[state.range(1)];
    model m = fullModel(profile);
    m.filter = filter;
    std::size_t visible = m.filtered().size();
    for (auto _ : state) {
        std::string screen = tarnel::screens::View(m);
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetLabel(std::string(profile == Profile::none ? "plain" : "256 colours") + ", filter \"" + filter + "\", " +
                   std::to_string(visible) + " of " + std::to_string(m.events.size()) + " visible");
}
BENCHMARK(BM_View)
    ->ArgsProduct({{int(Profile::none), int(Profile::ansi256)}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

// The visible list alone, the part of View that looks at every stored event.
void BM_Filtered(benchmark::State& state) {
    const auto profile = static_cast<Profile>(state.range(0));
    model m = fullModel(profile);
    m.filter = filters[state.range(1)];
    for (auto _ : state) {
        auto visible = m.filtered();
        benchmark::DoNotOptimize(visible.size());
    }
    state.SetLabel(std::string(profile == Profile::none ? "plain" : "256 colours") + ", filter \"" +
                   filters[state.range(1)] + "\"");
}
BENCHMARK(BM_Filtered)
    ->ArgsProduct({{int(Profile::none), int(Profile::ansi256)}, {1, 3}})
    ->Unit(benchmark::kMicrosecond);

// The visible list right after a key changed the filter text: every stored
// line is tested against the new text (between two such keys the answers
// are the same as before, and the filter alternates).
void BM_FilteredAfterAKey(benchmark::State& state) {
    const auto profile = static_cast<Profile>(state.range(0));
    model m = fullModel(profile);
    const std::string text = filters[state.range(1)];
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        m.filter = longer ? text + " " : text;
        auto visible = m.filtered();
        benchmark::DoNotOptimize(visible.size());
    }
    state.SetLabel(std::string(profile == Profile::none ? "plain" : "256 colours") + ", filter \"" + text +
                   "\" and \"" + text + " \"");
}
BENCHMARK(BM_FilteredAfterAKey)
    ->ArgsProduct({{int(Profile::none), int(Profile::ansi256)}, {1, 3}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
