// The read side alone: the WebSocket client reads and inflates the sample
// feed's compressed stream, and the envelopes are decoded, with nothing
// rendered or written. Set beside raw_bench, it shows what rendering costs.

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "feed/event.hpp"
#include "feed_sample.hpp"
#include "feed_stream.hpp"
#include "lib/ws/conn.hpp"

namespace {

constexpr std::size_t eventCount = 200000;

void BM_ReadAndDecode(benchmark::State& state) {
    static tarnel::bench::Feed feed(tarnel::bench::compressedStream(tarnel::bench::sampleEvents(eventCount)));
    const std::string url = "ws://127.0.0.1:" + std::to_string(feed.port()) + "/tarnel";
    std::size_t decoded = 0;
    for (auto _ : state) {
        std::thread server([] { feed.serveOne(); });
        auto ctx = tarnel::context::Context::background();
        tarnel::ws::DialResult d = tarnel::ws::dial(*ctx, url, {"bench", true});
        if (!d.conn) {
            state.SkipWithError(d.error.c_str());
            server.join();
            break;
        }
        d.conn->setReadLimit(1 << 20);
        std::string message, error;
        tarnel::ws::MessageType kind;
        tarnel::feed::event e;
        while (d.conn->read(*ctx, kind, message, error)) {
            if (tarnel::feed::decodeEvent(message, e)) ++decoded;
        }
        d.conn.reset();
        server.join();
    }
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
