/*
 * Turns the argument list into Options through one flag set that define binds to the struct's
 * fields. parseCommandLine maps the set's three outcomes to no exit status, status 0 with the
 * usage text, or status 2 with the set's message line followed by the usage text. Both usageText
 * and parseCommandLine call define, so the flag list printed under Flags always matches the flags
 * that are parsed. versionLine is the program name, a space and the version.
 */
#include "app/options.hpp"

#include "feed/version.hpp"
#include "lib/flag/flag.hpp"

namespace tarnel::app {

namespace {

void define(flag::Set& set, Options& o) {
    set.text("url", &o.url, "tarnel websocket URL");
    set.text("channels", &o.channels, "channels to subscribe to");
    set.boolean("raw", &o.raw, "raw output mode (no TUI)");
    set.boolean("version", &o.version, "print version and exit");
}

std::string usage(const flag::Set& set) {
    std::string u;
    u += " _____  _    ___  _  _ ___ _\n";
    u += "|_   _|/_\\  | _ \\| \\| __| |\n";
    u += "  | | / _ \\ |   /| .` | _|| |__\n";
    u += "  |_|/_/ \\_\\|_|_\\|_|\\_|___|____|\n";
    u += "MOSSGrove\n";
    u += "\n";
    u += "Usage:\n";
    u += "  mossgrove-tarnel                          interactive TUI\n";
    u += "  mossgrove-tarnel -raw                     line-by-line stdout\n";
    u += "  mossgrove-tarnel -channels swaps,mempool\n";
    u += "  mossgrove-tarnel -raw | grep MsgDeposit\n";
    u += "\n";
    u += "Flags:\n";
    u += set.defaults();
    u += "\n";
    u += "Channels: swaps, pools, inbound, mempool, mimir\n";
    u += "Press ? inside the TUI for keybindings.\n";
    return u;
}

}  // namespace

Parsed parseCommandLine(const std::vector<std::string>& args, std::string& err) {
    Parsed parsed;
    flag::Set set;
    define(set, parsed.options);
    switch (set.parse(args)) {
        case flag::Set::Outcome::ok: break;
        case flag::Set::Outcome::help:
            err += usage(set);
            // Help is not a failure, so the status is 0, but the caller still stops after writing
            // err.
            parsed.exitStatus = 0;
            break;
        case flag::Set::Outcome::error:
            err += set.message();
            err += '\n';
            err += usage(set);
            parsed.exitStatus = 2;
            break;
    }
    return parsed;
}

std::string usageText() {
    Options o;
    flag::Set set;
    // The Options here only gives define somewhere to bind the flags; its values are never read.
    define(set, o);
    return usage(set);
}

std::string versionLine() {
    std::string line(feed::programName);
    line += ' ';
    line += feed::appVersion;
    line += '\n';
    return line;
}

}  // namespace tarnel::app
