// How fast the simulated network makes events: envelopes per second of
// next(), their average size, and the same per channel.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "feed/channels.hpp"
#include "tarnel-sim/network/network.hpp"

namespace {

void BM_NetworkNext(benchmark::State& state) {
    tarnel::sim::network::Network net(20261215);
    std::string out;
    // Past the first growth of the buffer, as a server that keeps one.
    for (int i = 0; i < 10000; ++i) net.next(out);
    std::size_t bytes = 0;
    std::array<std::size_t, 5> events{}, channelBytes{};
    for (auto _ : state) {
        const std::size_t channel = net.next(out);
        bytes += out.size();
        ++events[channel];
        channelBytes[channel] += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["avg_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    for (std::size_t c = 0; c < events.size(); ++c) {
        const std::string name(tarnel::feed::knownChannels[c]);
        state.counters[name + "_share"] = static_cast<double>(events[c]) / static_cast<double>(state.iterations());
        state.counters[name + "_bytes"] =
            events[c] ? static_cast<double>(channelBytes[c]) / static_cast<double>(events[c]) : 0;
    }
}
BENCHMARK(BM_NetworkNext);

// A network from its seed to its first event, as a server makes one per
// connection.
void BM_NetworkStart(benchmark::State& state) {
    std::uint64_t seed = 1;
    std::string out;
    for (auto _ : state) {
        tarnel::sim::network::Network net(seed++);
        net.snapshot(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetworkStart);

}  // namespace
