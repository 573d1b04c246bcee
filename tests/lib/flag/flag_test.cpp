/*
 * Tests the flag Set parser through a fixture that binds four options to its own fields, then
 * checks, for a table of command lines, the parse outcome, the message, every bound field and the
 * arguments left over. Further tests pin the exact boolean spellings accepted, how a bad boolean
 * value is quoted in the error message, and the help text from defaults(). Every case builds a
 * fresh Options, so no parsed value carries over from one row to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/flag/flag.hpp"

namespace tarnel::flag {
namespace {

using Args = std::vector<std::string>;

// These match the fixture's field initialisers, so a Case row that does not mention url or
// channels expects them unchanged.
const std::string defaultUrl = "wss://node.example.net/tarnel";
const std::string defaultChannels = "swaps,pools,inbound,mempool,mimir";

// The program's four options, defined in the program's order.
struct Options {
    // The fields are declared before set, so they already hold their defaults when the constructor
    // body registers them; the help text shows these registration-time values.
    std::string url = defaultUrl;
    std::string channels = defaultChannels;
    bool raw = false;
    bool version = false;
    Set set;

    // Each call hands the set a pointer to a field; parse writes accepted values through these
    // pointers, which is why the tests read o.url and o.raw rather than anything in the set.
    Options() {
        set.text("url", &url, "tarnel websocket URL");
        set.text("channels", &channels, "channels to subscribe to");
        set.boolean("raw", &raw, "raw output mode (no TUI)");
        set.boolean("version", &version, "print version and exit");
    }
};

// Fields after message default to the untouched option values, so a row only has to spell out
// fields up to the last one it changes; remaining is compared only for rows whose outcome is ok.
struct Case {
    Args args;
    Set::Outcome outcome;
    std::string message;
    std::string url = defaultUrl;
    std::string channels = defaultChannels;
    bool raw = false;
    bool version = false;
    Args remaining = {};
};

// Short aliases keep each table row on one line.
constexpr auto ok = Set::Outcome::ok;
constexpr auto help = Set::Outcome::help;
constexpr auto error = Set::Outcome::error;

// Some rows traced: {"-raw", "false"} leaves "false" unparsed because a boolean never takes the
// next argument, and a plain word stops parsing; {"-url", "-raw"} sets url to "-raw" because a
// text option takes the next argument whatever it is; {"--", "-raw"} consumes the "--" and leaves
// "-raw" in remaining.
TEST(Parse, FollowsTheCommandLineRules) {
    // clang-format off
    const std::vector<Case> cases = {
        {{}, ok, ""},
        {{"-raw"}, ok, "", defaultUrl, defaultChannels, true},
        {{"--raw", "--url=ws://h/x"}, ok, "", "ws://h/x", defaultChannels, true},
        {{"-url", "ws://a", "-channels", " swaps, ,mimir,"}, ok, "", "ws://a", " swaps, ,mimir,"},
        // Help in any spelling, even with a value or before an unknown option.
        {{"-h"}, help, ""},
        {{"-help"}, help, ""},
        {{"--help"}, help, ""},
        {{"--h=1"}, help, ""},
        {{"-help", "-bogus"}, help, ""},
        {{"-raw", "-h"}, help, "", defaultUrl, defaultChannels, true},
        // Booleans.
        {{"-raw=maybe"}, error, "invalid boolean value \"maybe\" for -raw: parse error"},
        {{"-raw="}, error, "invalid boolean value \"\" for -raw: parse error"},
        {{"-raw=yes"}, error, "invalid boolean value \"yes\" for -raw: parse error"},
        {{"-raw", "false"}, ok, "", defaultUrl, defaultChannels, true, false, {"false"}},
        {{"-raw", "-raw=false"}, ok, "", defaultUrl, defaultChannels, false},
        {{"-raw=0", "-raw"}, ok, "", defaultUrl, defaultChannels, true},
        // Text options take the next argument, whatever it looks like.
        {{"-url"}, error, "flag needs an argument: -url"},
        {{"-raw", "-url"}, error, "flag needs an argument: -url", defaultUrl, defaultChannels, true},
        {{"-url", "-raw"}, ok, "", "-raw"},
        {{"-url", "--"}, ok, "", "--"},
        {{"-url="}, ok, "", ""},
        {{"-url=a=b"}, ok, "", "a=b"},
        {{"-url", "a", "-url=b", "--url", "c"}, ok, "", "c"},
        // Where parsing stops.
        {{"foo", "-raw"}, ok, "", defaultUrl, defaultChannels, false, false, {"foo", "-raw"}},
        {{"-raw", "foo", "-version"}, ok, "", defaultUrl, defaultChannels, true, false,
         {"foo", "-version"}},
        {{"-"}, ok, "", defaultUrl, defaultChannels, false, false, {"-"}},
        {{"-", "-raw"}, ok, "", defaultUrl, defaultChannels, false, false, {"-", "-raw"}},
        {{"--"}, ok, ""},
        {{"--", "-raw"}, ok, "", defaultUrl, defaultChannels, false, false, {"-raw"}},
        {{"-raw", "--", "--"}, ok, "", defaultUrl, defaultChannels, true, false, {"--"}},
        {{""}, ok, "", defaultUrl, defaultChannels, false, false, {""}},
        // Bad syntax and unknown names.
        {{"---x"}, error, "bad flag syntax: ---x"},
        {{"-=x"}, error, "bad flag syntax: -=x"},
        {{"--=x"}, error, "bad flag syntax: --=x"},
        {{"-bogus"}, error, "flag provided but not defined: -bogus"},
        {{"--bogus=1"}, error, "flag provided but not defined: -bogus"},
        {{"-RAW"}, error, "flag provided but not defined: -RAW"},
        {{"-version", "-bogus"}, error, "flag provided but not defined: -bogus", defaultUrl,
         defaultChannels, false, true},
        {{"-version", "-raw", "-url", "x"}, ok, "", "x", defaultChannels, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Prints the row's arguments with any failure, since every row shares the same assertions.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A fresh Options per row starts every field from its default.
        Options o;
        EXPECT_EQ(o.set.parse(c.args), c.outcome);
        EXPECT_EQ(o.set.message(), c.message);
        EXPECT_EQ(o.url, c.url);
        EXPECT_EQ(o.channels, c.channels);
        EXPECT_EQ(o.raw, c.raw);
        EXPECT_EQ(o.version, c.version);
        // Rows with help or error outcomes make no claim about remaining.
        if (c.outcome == ok) {
            EXPECT_EQ(o.set.remaining(), c.remaining);
        }
    }
}

// The six true and six false spellings are all-lower, all-upper or capitalised forms of a digit, a
// letter or a word; mixed case, other words and surrounding spaces are all rejected.
TEST(Parse, BooleansTakeExactlyTheTwelveSpellings) {
    for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
        Options o;
        EXPECT_EQ(o.set.parse({std::string("-raw=") + t}), ok) << t;
        EXPECT_TRUE(o.raw) << t;
    }
    for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
        Options o;
        // Starting from true shows that each false spelling really clears the field rather than
        // leaving a default in place.
        o.raw = true;
        EXPECT_EQ(o.set.parse({std::string("-raw=") + f}), ok) << f;
        EXPECT_FALSE(o.raw) << f;
    }
    for (const char* bad : {"tRUE", "yes", "on", "2", " true", "true "}) {
        Options o;
        EXPECT_EQ(o.set.parse({std::string("-raw=") + bad}), error) << bad;
    }
}

TEST(Parse, BadBooleanValuesAreQuotedWithEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"\xC2\xA0|\xE2\x80\x8B|\xEE\x80\x80", R"("\u00a0|\u200b|\ue000")"},
        {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
        {"\xFF|\xE2\x82|\xED\xA0\x80", R"("\xff|\xe2\x82|\xed\xa0\x80")"},
    };
    for (const auto& [value, quoted] : cases) {
        Options o;
        EXPECT_EQ(o.set.parse({"-raw=" + value}), error);
        EXPECT_EQ(o.set.message(), "invalid boolean value " + quoted + " for -raw: parse error");
    }
}

// Options are registered with url first but listed by name; text options show "string" after the
// name and a quoted default, while a boolean whose default is false shows no default part.
TEST(Defaults, ListsTheOptionsAlphabeticallyTwoLinesEach) {
    Options o;
    EXPECT_EQ(o.set.defaults(),
              "  -channels string\n"
              "    \tchannels to subscribe to (default \"swaps,pools,inbound,mempool,mimir\")\n"
              "  -raw\n"
              "    \traw output mode (no TUI)\n"
              "  -url string\n"
              "    \ttarnel websocket URL (default \"wss://node.example.net/tarnel\")\n"
              "  -version\n"
              "    \tprint version and exit\n");
}

// An empty text default and a false boolean get no default part, a true boolean shows "(default
// true)", each line of a multi-line usage gets its own indent, and the default is quoted with
// escapes.
TEST(Defaults, ShowTheDefaultsAsDefinedNotAsParsed) {
    std::string empty, quoted = "a \"b\"\t", parsed = "before";
    bool on = true;
    Set set;
    set.text("empty", &empty, "no default part");
    set.text("quoted", &quoted, "escaped default");
    set.text("parsed", &parsed, "two\nlines");
    set.boolean("on", &on, "true by default");
    // After this parse the variable holds "after", yet the listing below still shows "before".
    ASSERT_EQ(set.parse({"-parsed", "after"}), ok);
    EXPECT_EQ(set.defaults(),
              "  -empty string\n"
              "    \tno default part\n"
              "  -on\n"
              "    \ttrue by default (default true)\n"
              "  -parsed string\n"
              "    \ttwo\n"
              "    \tlines (default \"before\")\n"
              "  -quoted string\n"
              "    \tescaped default (default \"a \\\"b\\\"\\t\")\n");
}

}  // namespace
}  // namespace tarnel::flag
