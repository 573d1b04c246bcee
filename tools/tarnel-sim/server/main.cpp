// tarnel-sim: serves a simulated tarnel feed on loopback.

#include <asio.hpp>

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tarnel-sim/network/source.hpp"
#include "tarnel-sim/server/options.hpp"
#include "tarnel-sim/server/server.hpp"

int main(int argc, char** argv) {
    using namespace tarnel::sim::network;
    using namespace tarnel::sim::server;
    std::signal(SIGPIPE, SIG_IGN);
    // Large blocks (a recording's, a burst of frames for a slow client) get
    // mappings of their own, so that memory goes back to the system when they
    // are freed rather than staying in the heap after the clients have left.
    // Left to itself, malloc raises this threshold after the first such block
    // is freed, and the next megabytes come from the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    std::string err;
    const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc), err);
    std::cerr << err;
    if (parsed.exitStatus >= 0) return parsed.exitStatus;
    const Options& o = parsed.options;

    if (!o.replay.empty()) {
        std::string error;
        if (!replaySource(o.replay, allChannels, error)) {
            std::cerr << "tarnel-sim: " << error << "\n";
            return 1;
        }
    }

    Settings settings;
    settings.seed = o.seed;
    settings.rate = o.rate;
    settings.count = o.count;
    settings.replay = o.replay;
    settings.keepBytes = o.keep;
    if (!o.quiet) settings.log = [](const std::string& line) { std::cerr << "tarnel-sim: " << line << std::endl; };

    asio::io_context io(1);
    std::error_code ec;
    const auto address = asio::ip::make_address(o.host, ec);
    if (ec) {
        std::cerr << "tarnel-sim: invalid listen address " << o.host << ": " << ec.message() << "\n";
        return 2;
    }
    std::unique_ptr<Server> server;
    try {
        server = std::make_unique<Server>(io, asio::ip::tcp::endpoint(address, o.port), settings);
    } catch (const std::system_error& e) {
        std::cerr << "tarnel-sim: listen on " << o.host << ":" << o.port << ": " << e.code().message() << "\n";
        return 1;
    }
    // The first signal closes every client with 1001 and the loop ends when
    // the last has gone; the handlers are then put back, so a second signal
    // ends the process at once. They are in place before the URL is out, so
    // a script that signals as soon as it has read it stops us cleanly.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](std::error_code e, int) {
        if (e) return;
        std::error_code ignored;
        signals.clear(ignored);
        server->stop();
    });
    server->start();

    // The first line on standard output is the feed's URL, for scripts that
    // start the simulator on port 0.
    const auto at = server->endpoint();
    const std::string host = at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
    std::cout << "ws://" << host << ":" << at.port() << settings.path << std::endl;

    io.run();
    return 0;
}
