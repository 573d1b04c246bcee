/*
 * Turns the command line into Options. Every flag is first read as text into Texts, then each text
 * is converted and checked, and then the flags are checked against one another. Any failure
 * appends its message and the usage text to err and sets exit status 2. -help appends only the
 * usage and sets 0, and success leaves the status at -1 so the caller goes on.
 */
#include "tarnel-sim/server/options.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "lib/flag/flag.hpp"
#include "tarnel-sim/server/byte_size.hpp"

namespace tarnel::sim::server {

namespace {

// Defaults are held as text so that they pass through the same conversion and checks as values
// given on the command line.
struct Texts {
    std::string listen = "127.0.0.1:8787";
    std::string seed = "1";
    std::string rate = "20";
    std::string count = "0";
    std::string replay;
    std::string keep = "256M";
    bool quiet = false;
    std::string upstream;
    std::string record;
    std::string recordMax = "256M";
};

// Binds each flag to its Texts field, so the flag set writes the parsed text straight into that
// field.
void define(flag::Set& set, Texts& t) {
    set.text("listen", &t.listen, "address and port to serve the feed on (port 0 picks a free one)");
    set.text("seed", &t.seed, "seed of the generated network; the same seed sends the same events");
    set.text("rate", &t.rate, "events a second of the whole feed; 0 sends as fast as the client reads");
    set.text("count", &t.count, "close each connection with 1000 after this many events; 0 never");
    set.text("replay", &t.replay, "file of recorded envelopes, one JSON object a line, to send instead");
    set.text("keep", &t.keep,
             "memory for bounded streams kept for later clients: bytes, or with K, M or G; 0 keeps none");
    set.boolean("quiet", &t.quiet, "log nothing about clients");
    set.text("upstream", &t.upstream,
             "base URL of a real feed to relay as it arrives, every channel subscribed, instead of the network");
    set.text("record", &t.record, "file to append every envelope of -upstream to, one JSON line each, for -replay");
    set.text("record-max", &t.recordMax,
             "size -record's file may reach, then the recording ends: bytes, or with K, M or G");
}

// Needs the set already defined, since the Flags section at its end is the set's own listing from
// defaults().
std::string usage(const flag::Set& set) {
    std::string u;
    u += "tarnel-sim: a local tarnel feed, for mossgrove-tarnel, its tests and its benchmarks.\n";
    u += "It serves ws://<listen>/tarnel?channels=... to any number of clients; each gets its own\n";
    u += "run of the network from the seed, starting with a swaps snapshot.\n";
    u += "A bounded stream (-count, -replay) is kept in memory after its first client, up to\n";
    u += "-keep in all, and the next client asking for the same channels and compression gets\n";
    u += "the same bytes from there.\n";
    u += "With -upstream it relays a real feed instead, dialled as mossgrove-tarnel dials it and\n";
    u += "dialled again after a loss; -record keeps each envelope as it came, with time marks, and\n";
    u += "-replay of that file sends it again at the recorded pace (-rate 20, the default; 40\n";
    u += "twice as fast) or, with -rate 0, as fast as the client reads.\n";
    u += "\n";
    u += "Usage:\n";
    u += "  tarnel-sim                          about 20 events a second on 127.0.0.1:8787\n";
    u += "  tarnel-sim -rate 0 -count 100000    as fast as the client reads, then close\n";
    u += "  tarnel-sim -replay feed.jsonl       send recorded envelopes instead\n";
    u += "  tarnel-sim -upstream wss://host/tarnel -record feed.jsonl\n";
    u += "                                      relay a real feed and record it for -replay\n";
    u += "\n";
    u += "Flags:\n";
    u += set.defaults();
    return u;
}

// Accepts only decimal digits that fill the whole text. from_chars rejects a sign or leading
// space, "12x" stops before the end, and a value past 2^64-1 reports out of range, so each of
// these gives false.
bool unsignedValue(const std::string& text, std::uint64_t& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

// Splits at the last colon so a bracketed IPv6 host keeps its own colons: "[::1]:8787" gives host
// "::1" and port 8787. Text with no colon, an empty host such as ":80", or a port above 65535
// fails and leaves o untouched. Port 0 is accepted.
bool listenValue(const std::string& text, Options& o) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::uint64_t port = 0;
    if (host.empty() || !unsignedValue(text.substr(colon + 1), port) || port > 65535) return false;
    o.host = host;
    o.port = static_cast<std::uint16_t>(port);
    return true;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args, std::string& err) {
    ParsedOptions parsed;
    Texts t;
    flag::Set set;
    define(set, t);
    // Each failure appends to err rather than replacing it and returns a copy of parsed with
    // status 2. The usage is built from set, so define must already have run.
    const auto fail = [&](const std::string& message) {
        err += message + "\n" + usage(set);
        parsed.exitStatus = 2;
        return parsed;
    };
    switch (set.parse(args)) {
        case flag::Set::Outcome::ok: break;
        case flag::Set::Outcome::help:
            err += usage(set);
            parsed.exitStatus = 0;
            return parsed;
        case flag::Set::Outcome::error: return fail(set.message());
    }
    // Positional arguments have no use, and only the first stray one is named.
    if (!set.remaining().empty()) return fail("unexpected argument: " + set.remaining().front());

    Options& o = parsed.options;
    if (!listenValue(t.listen, o)) return fail("invalid value \"" + t.listen + "\" for -listen: want host:port");
    if (!unsignedValue(t.seed, o.seed)) return fail("invalid value \"" + t.seed + "\" for -seed: want a whole number");
    if (!unsignedValue(t.count, o.count)) {
        return fail("invalid value \"" + t.count + "\" for -count: want a whole number");
    }
    // strtod accepts fractions such as "0.5". end must reach the terminator so that trailing text
    // fails, and isfinite turns away "inf" and "nan", which strtod would otherwise parse.
    char* end = nullptr;
    o.rate = std::strtod(t.rate.c_str(), &end);
    if (t.rate.empty() || *end != '\0' || !std::isfinite(o.rate) || o.rate < 0) {
        return fail("invalid value \"" + t.rate + "\" for -rate: want events a second, 0 or more");
    }
    // A -keep of 0 is allowed and means no stream is kept, while a -record-max of 0 is refused
    // below.
    if (!byteSize(t.keep, o.keep)) {
        return fail("invalid value \"" + t.keep + "\" for -keep: want bytes, or a number with K, M or G");
    }
    if (!byteSize(t.recordMax, o.recordMax) || o.recordMax == 0) {
        return fail("invalid value \"" + t.recordMax +
                    "\" for -record-max: want bytes above 0, or a number with K, M or G");
    }
    // Cross-flag rules come after every value has been parsed on its own, so a bad value is
    // reported before a bad combination.
    if (!t.record.empty() && t.upstream.empty()) return fail("-record needs -upstream: the feed to record");
    if (!t.upstream.empty() && !t.replay.empty()) return fail("-upstream and -replay do not go together");
    o.upstream = t.upstream;
    o.record = t.record;
    o.replay = t.replay;
    o.quiet = t.quiet;
    return parsed;
}

}  // namespace tarnel::sim::server
