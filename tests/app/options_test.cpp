/*
 * Checks command-line handling against exact text: the usage text byte for byte, the version line,
 * what each argument list parses to or fails with, and the fatal line's time stamp and
 * control-byte handling. The fatal tests set TZ and call tzset so local time is fixed, then unset
 * it so later tests see the process's own zone.
 */
#include <gtest/gtest.h>

#include "app/fatal.hpp"
#include "app/options.hpp"

namespace tarnel::app {
namespace {

// The expected usage text, compared whole. Every parse that ends with a status writes it after its
// error line, so a change to any flag's help also shows up in the failing cases below.
const char* const usage =
    " _____  _    ___  _  _ ___ _\n"
    "|_   _|/_\\  | _ \\| \\| __| |\n"
    "  | | / _ \\ |   /| .` | _|| |__\n"
    "  |_|/_/ \\_\\|_|_\\|_|\\_|___|____|\n"
    "MOSSGrove\n"
    "\n"
    "Usage:\n"
    "  mossgrove-tarnel                          interactive TUI\n"
    "  mossgrove-tarnel -raw                     line-by-line stdout\n"
    "  mossgrove-tarnel -channels swaps,mempool\n"
    "  mossgrove-tarnel -raw | grep MsgDeposit\n"
    "\n"
    "Flags:\n"
    "  -channels string\n"
    "    \tchannels to subscribe to (default \"swaps,pools,inbound,mempool,mimir\")\n"
    "  -raw\n"
    "    \traw output mode (no TUI)\n"
    "  -url string\n"
    "    \ttarnel websocket URL (default \"wss://tarnel.mossgrove.example/tarnel\")\n"
    "  -version\n"
    "    \tprint version and exit\n"
    "\n"
    "Channels: swaps, pools, inbound, mempool, mimir\n"
    "Press ? inside the TUI for keybindings.\n";

TEST(Options, UsageTextIsExact) { EXPECT_EQ(usageText(), usage); }

TEST(Options, VersionLine) { EXPECT_EQ(versionLine(), "mossgrove-tarnel 1.0.0\n"); }

TEST(Options, CommandLines) {
    // A status that is empty means parsing goes on, 0 comes from a help flag and 2 from an error;
    // options are compared only when there is no status. Options are given in the order url,
    // channels, raw, version. In the cases, -url takes the following -raw as its value, and a
    // non-flag argument ends parsing, so the -raw after foo is not taken. Two dashes work like
    // one, and three are bad syntax.
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        std::string message;  // the line before the usage text, when any
        Options options;
    } cases[] = {
        {{}, std::nullopt, "", {}},
        {{"-version"}, std::nullopt, "", {defaultURL, defaultChannels, false, true}},
        {{"-raw", "-version", "-url", "x"}, std::nullopt, "", {"x", defaultChannels, true, true}},
        {{"-version", "-nope"}, 2, "flag provided but not defined: -nope\n", {}},
        {{"-h"}, 0, "", {}},
        {{"-help"}, 0, "", {}},
        {{"--help"}, 0, "", {}},
        {{"-raw=maybe"}, 2, "invalid boolean value \"maybe\" for -raw: parse error\n", {}},
        {{"-url"}, 2, "flag needs an argument: -url\n", {}},
        {{"-url", "-raw"}, std::nullopt, "", {"-raw", defaultChannels, false, false}},
        {{"foo", "-raw"}, std::nullopt, "", {}},
        {{"--raw", "--channels=pools"}, std::nullopt, "", {defaultURL, "pools", true, false}},
        {{"---x"}, 2, "bad flag syntax: ---x\n", {}},
    };
    for (const auto& c : cases) {
        std::string err;
        const Parsed p = parseCommandLine(c.args, err);
        // Cases that start with the same argument get the same label, so a failure names only the
        // first argument.
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(p.exitStatus, c.status) << label;
        if (c.status) {
            EXPECT_EQ(err, c.message + usage) << label;
            continue;
        }
        EXPECT_EQ(err, "") << label;
        EXPECT_EQ(p.options.url, c.options.url) << label;
        EXPECT_EQ(p.options.channels, c.options.channels) << label;
        EXPECT_EQ(p.options.raw, c.options.raw) << label;
        EXPECT_EQ(p.options.version, c.options.version) << label;
    }
}

TEST(Fatal, LineCarriesLocalDateAndTime) {
    setenv("TZ", "UTC0", 1);
    tzset();
    // The same instant prints as written under UTC and two hours later under EET-2, a zone two
    // hours east, so the line follows the local zone.
    EXPECT_EQ(fatalLine(1765776594, "failed to WebSocket dial: boom"),
              "2025/12/15 05:29:54 failed to WebSocket dial: boom\n");
    setenv("TZ", "EET-2", 1);
    tzset();
    EXPECT_EQ(fatalLine(1765776594, "x"), "2025/12/15 07:29:54 x\n");
    unsetenv("TZ");
    tzset();
}

// A redirect target or a host name comes from the server; it reaches the
// user's terminal only as text.
TEST(Fatal, MessageCannotCarryControlSequences) {
    // In the expected line the CR LF becomes two spaces, and the two control bytes and the escape
    // byte each become the same three-byte replacement. The rest of the text, including the
    // bracketed tail, stays as it was.
    setenv("TZ", "UTC0", 1);
    tzset();
    // clang-format off
    EXPECT_EQ(fatalLine(1765776594, "failed: ws://[::1%25\xc2\x9b" "2J]:9/x\r\nFAKE\x1b[2J"),
              "2025/12/15 05:29:54 failed: ws://[::1%25\xef\xbf\xbd" "2J]:9/x  FAKE\xef\xbf\xbd[2J\n");
    // clang-format on
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace tarnel::app
