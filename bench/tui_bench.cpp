// The terminal framework's costs per frame and per message: the renderer on
// a 160x50 screen of styled monitor-like rows, the monitor's screen as one
// line after another comes in (or as it is scrolled back), and messages
// through Send to update.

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

// The monitor's screen at 160x50: eight header rows (the banner, status
// with the event count, channel bar, key hint, separator), a list window of
// 37 rows, a separator and a footer that counts the list. Frame after
// frame the list takes in one line (the window moves down the list by one),
// or, with a negative argument, the window is scrolled back by one.
std::string monitorScreen(int newest) {
    constexpr int listRows = height - 13;
    std::string view;
    for (int r = 0; r < 4; ++r) view += "  \x1b[38;5;110m|_   _|/_\\  | _ \\| \\| __| |\x1b[0m\n";
    view += "  \x1b[38;5;243mMOSSGrove\x1b[0m  \x1b[38;5;151mconnected\x1b[0m  events \x1b[38;5;252m" +
            std::to_string(newest) + "\x1b[0m\n";
    view += "  a:all  \x1b[38;5;110m1:swaps(" + std::to_string(newest) + ")\x1b[0m  2:pools(0)\n";
    view += "  \x1b[38;5;243m?:help  /:filter  p:pause\x1b[0m\n";
    const std::string separator = "\x1b[38;5;243m" + std::string(width, '-') + "\x1b[0m\n";
    view += separator;
    static const std::vector<std::string> lines = rows(0);
    for (int i = newest - listRows + 1; i <= newest; ++i) {
        // rows() gives a screenful of one generation; each entry is told by its number.
        view += std::to_string(i) + " " + lines[static_cast<std::size_t>(i) % lines.size()] + "\n";
    }
    view += separator;
    view += "  \x1b[38;5;243mshowing " + std::to_string(newest + 1) + "\x1b[0m  \x1b[38;5;243mdeflate:on\x1b[0m";
    return view;
}

void BM_ListMoves(benchmark::State& state) {
    const int step = static_cast<int>(state.range(0));
    constexpr int count = 256;
    std::vector<std::string> views;
    for (int i = 0; i < count; ++i) views.push_back(monitorScreen(1000 + (step > 0 ? i : count - i)));
    Renderer renderer;
    renderer.resize(width, height);
    std::string out;
    std::size_t bytes = 0, frames = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        if (i % count == 0) {
            // Back to the first view: drawn whole, and not counted.
            state.PauseTiming();
            renderer.invalidate();
            out.clear();
            renderer.frame(views[0], out);
            state.ResumeTiming();
            ++i;
        }
        out.clear();
        renderer.frame(views[i % count], out);
        bytes += out.size();
        ++frames;
        ++i;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["bytes/frame"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(frames));
    state.SetLabel(step > 0 ? "one new line" : "scrolled back by one");
}
BENCHMARK(BM_ListMoves)->Arg(1)->Arg(-1);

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
