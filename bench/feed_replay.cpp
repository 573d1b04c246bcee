// Serves the benchmark's sample feed on a loopback port, connection after
// connection, for profiling the program by hand:
//   feed_replay [events]   prints the port, then serves until killed.

#include <cstdio>
#include <cstdlib>

#include "feed_sample.hpp"
#include "feed_stream.hpp"

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    tarnel::bench::Feed feed(tarnel::bench::compressedStream(tarnel::bench::sampleEvents(count)));
    std::printf("%d\n", feed.port());
    std::fflush(stdout);
    for (;;) feed.serveOne();
}
