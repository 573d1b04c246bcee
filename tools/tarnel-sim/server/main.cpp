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
#include "tarnel-sim/server/line_writer.hpp"
#include "tarnel-sim/server/live.hpp"
#include "tarnel-sim/server/options.hpp"
#include "tarnel-sim/server/server.hpp"
#include "tarnel-sim/server/upstream.hpp"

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

    // The upstream is opened before anything is served, so that a feed that
    // cannot be reached, or a file that cannot be written, ends the run with
    // its reason before a client could take a relay for the real thing.
    std::unique_ptr<Upstream> upstream;
    if (!o.upstream.empty()) {
        std::unique_ptr<LineWriter> writer;
        std::string error;
        if (!o.record.empty() && !(writer = LineWriter::open(o.record, o.recordMax, error))) {
            std::cerr << "tarnel-sim: " << error << "\n";
            return 1;
        }
        upstream = std::make_unique<Upstream>(o.upstream, std::move(writer));
        if (!upstream->dial(error)) {
            std::cerr << "tarnel-sim: upstream " << o.upstream << ": " << error << "\n";
            return 1;
        }
        std::cerr << "tarnel-sim: upstream " << o.upstream << ": connected"
                  << (o.record.empty() ? "" : ", recording to " + o.record) << std::endl;
    }

    Settings settings;
    settings.seed = o.seed;
    settings.rate = o.rate;
    settings.count = o.count;
    settings.replay = o.replay;
    settings.keepBytes = o.keep;
    if (!o.quiet) settings.log = [](const std::string& line) { std::cerr << "tarnel-sim: " << line << std::endl; };

    Live live;
    if (upstream) settings.live = &live;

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
        if (upstream) upstream->stop();
    });
    server->start();
    int status = 0;
    if (upstream) {
        // The reading thread's news is taken on the loop's thread, in order.
        const auto log = [](const std::string& line) { std::cerr << "tarnel-sim: " << line << std::endl; };
        upstream->start({
            [&io, log](const std::string& line) { asio::post(io, [log, line] { log(line); }); },
            [&io, &live](std::string envelope) {
                asio::post(io, [&live, envelope = std::move(envelope)] { live.send(envelope); });
            },
            [&io, &server, &signals, &status, log](bool failed, const std::string& why) {
                asio::post(io, [&server, &signals, &status, log, failed, why] {
                    log(why);
                    if (failed) status = 1;
                    // No signal to wait for any more: the loop ends with the
                    // last client.
                    std::error_code ignored;
                    signals.cancel(ignored);
                    signals.clear(ignored);
                    server->stop();
                });
            },
        });
    }

    // The first line on standard output is the feed's URL, for scripts that
    // start the simulator on port 0.
    const auto at = server->endpoint();
    const std::string host = at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
    std::cout << "ws://" << host << ":" << at.port() << settings.path << std::endl;

    io.run();
    if (upstream) {
        upstream->stop();
        upstream->join();
    }
    return status;
}
