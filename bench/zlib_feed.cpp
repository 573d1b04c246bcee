// A feed of the simulated network's events compressed by zlib at its default
// level, so every message is a dynamic-block deflate stream with the window
// kept, as most servers send it (the simulator's own encoder uses fixed
// codes). Prints its URL, then serves the same stream to every client.
//
//   zlib-feed EVENTS

#include <cstdio>
#include <cstdlib>

#include "feed_sample.hpp"
#include "feed_stream.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zlib-feed EVENTS\n");
        return 2;
    }
    const auto events = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    tarnel::bench::Feed feed(tarnel::bench::compressedStream(tarnel::bench::sampleEvents(events)));
    std::printf("ws://127.0.0.1:%d/tarnel\n", feed.port());
    std::fflush(stdout);
    for (;;) feed.serveOne();
}
