// The terminal framework's costs per frame and per message: the renderer on
// a 160x50 screen of styled monitor-like rows, and messages through Send to
// update.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lib/tui/program.hpp"
#include "lib/tui/renderer.hpp"

namespace {

using namespace tarnel::tui;

constexpr int width = 160, height = 50;

// Rows like the event list's: a dim clock, a coloured channel, a summary
// longer than the screen is wide (so every row is cut).
std::vector<std::string> rows(int generation) {
    std::vector<std::string> out;
    for (int r = 0; r < height; ++r) {
        out.push_back("\x1b[38;5;243m12:00:" + std::to_string(10 + r) +
                      "\x1b[0m \x1b[38;5;110mswaps  \x1b[0m update   " +
                      "BTC.BTC -> ETH.USDC 1.5 in 0 out height 19876543 swap " + std::to_string(generation) +
                      std::string(120, '.') + " \xE7\x95\x8C");
    }
    return out;
}

std::string join(const std::vector<std::string>& lines) {
    std::string view;
    for (const auto& l : lines) view += l + "\n";
    view.pop_back();
    return view;
}

// changed: how many rows differ from the frame before (0, 1, or all).
void BM_Frame(benchmark::State& state) {
    const int changed = static_cast<int>(state.range(0));
    auto base = rows(0);
    auto next = base;
    for (int r = 0; r < changed; ++r) next[height - 1 - r] = rows(1)[r];
    const std::string views[2] = {join(base), join(next)};
    Renderer renderer;
    renderer.resize(width, height);
    std::string out;
    renderer.frame(views[0], out);
    std::size_t bytes = 0;
    int i = 1;
    for (auto _ : state) {
        out.clear();
        renderer.frame(views[i], out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
        if (changed > 0) i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
    state.SetLabel(changed == 0 ? "unchanged" : changed == 1 ? "one row changed" : "all rows changed");
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Arg(height);

// Messages from another thread through Send to update, views at 60 a
// second, frames to /dev/null.
void BM_Messages(benchmark::State& state) {
    constexpr int count = 100000;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        struct Stop {};
        int seen = 0;
        std::atomic<int> views{0};
        Options options;
        options.input = -1;
        options.output = devNull;
        Program program(Model{nullptr,
                              [&](Msg msg) {
                                  if (msg.type() == typeid(Stop)) return Cmd::quit();
                                  ++seen;
                                  return Cmd{};
                              },
                              [&] {
                                  ++views;
                                  return join(rows(seen));
                              }},
                        options);
        std::thread producer([&] {
            for (int i = 0; i < count; ++i) program.Send(i);
            program.Send(Stop{});
        });
        program.Run();
        producer.join();
        state.counters["views"] = views.load();
    }
    close(devNull);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Messages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
