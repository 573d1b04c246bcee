/*
 * Tests colour-profile detection in two layers. detectProfile weighs whether output goes to a
 * terminal against environment variables, which it reads through a Getenv callback.
 * terminalProfile maps TERM and COLORTERM alone to a Profile. Each test walks a table of cases and
 * prints the row's description or inputs on failure, so a new rule is added as one more row. The
 * from helper turns a fixed map into the lookup that detectProfile expects, so no row depends on
 * the real environment.
 */
#include "lib/style/profile.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarnel::style {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// Builds a Getenv over the given map that returns an empty string for any name the map lacks. The
// lambda captures env by reference, so the map must outlive every call; that holds here because
// each lookup is used up within the loop body that owns the row.
Getenv from(const Env& env) {
    return [&env](std::string_view name) {
        // The map's transparent comparator std::less<> lets find take the string_view directly,
        // without building a temporary string.
        const auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
}

// The rows read as a priority list. A non-empty NO_COLOR beats everything. CLICOLOR=0 turns colour
// off unless CLICOLOR_FORCE holds something other than 0. When output is not a terminal, or CI or
// a dumb TERM turns the terminal off, forcing gives ansi16. Forcing a terminal that is still on
// keeps its TERM-based profile, so xterm-256color stays ansi256.
TEST(DetectProfile, EnvironmentRulesInOrder) {
    const Env xterm256{{"TERM", "xterm-256color"}};
    struct Case {
        const char* what;
        bool isTerminal;
        Env env;
        Profile expected;
    };
    // clang-format off
    const Case cases[] = {
        {"a 256-colour terminal", true, xterm256, Profile::ansi256},
        {"NO_COLOR wins over a terminal", true, {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, Profile::none},
        {"NO_COLOR wins over CLICOLOR_FORCE", true, {{"TERM", "xterm"}, {"NO_COLOR", "yes"}, {"CLICOLOR_FORCE", "1"}},
         Profile::none},
        {"an empty NO_COLOR counts as unset", true, {{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, Profile::ansi256},
        {"CLICOLOR=0 turns colour off", true, {{"TERM", "xterm-256color"}, {"CLICOLOR", "0"}}, Profile::none},
        {"CLICOLOR=0 with CLICOLOR_FORCE=0 is off", true,
         {{"TERM", "xterm-256color"}, {"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "0"}}, Profile::none},
        {"CLICOLOR=0 is overruled by CLICOLOR_FORCE, the terminal decides", true,
         {{"TERM", "xterm-256color"}, {"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, Profile::ansi256},
        {"CLICOLOR other than 0 changes nothing", true, {{"TERM", "xterm"}, {"CLICOLOR", "1"}}, Profile::ansi16},
        {"not a terminal", false, xterm256, Profile::none},
        {"not a terminal, forced", false, {{"TERM", "xterm-256color"}, {"CLICOLOR_FORCE", "1"}}, Profile::ansi16},
        {"not a terminal, forced with any text", false, {{"CLICOLOR_FORCE", "yes"}}, Profile::ansi16},
        {"not a terminal, CLICOLOR_FORCE=0 does not force", false, {{"CLICOLOR_FORCE", "0"}}, Profile::none},
        {"CI turns a terminal off", true, {{"TERM", "xterm-256color"}, {"CI", "true"}}, Profile::none},
        {"CI with force", true, {{"TERM", "xterm-256color"}, {"CI", "1"}, {"CLICOLOR_FORCE", "1"}}, Profile::ansi16},
        {"a dumb terminal", true, {{"TERM", "dumb"}}, Profile::none},
        {"a dumb terminal, forced", true, {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, Profile::ansi16},
        {"force never lowers a terminal", true, {{"TERM", "xterm-256color"}, {"CLICOLOR_FORCE", "1"}},
         Profile::ansi256},
        {"COLORTERM truecolor", true, {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, Profile::full},
        {"a terminal with no TERM at all", true, {}, Profile::none},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each row gets a fresh lookup over its own map, so one row's variables never leak into
        // the next.
        EXPECT_EQ(detectProfile(c.isTerminal, from(c.env)), c.expected) << c.what;
    }
}

// As the rows show, a COLORTERM of truecolor or 24bit gives full unless TERM is dumb. Some
// terminal names and a -direct suffix give full, and a name with 256color gives ansi256. Known
// families such as xterm, screen, tmux, linux, vt100, rxvt and ansi, and names containing color,
// give ansi16. Anything else gives none, including an empty TERM with an empty COLORTERM.
TEST(TerminalProfile, FromTermAndColorterm) {
    struct Case {
        std::string_view term, colorterm;
        Profile expected;
    };
    const Case cases[] = {
        {"", "", Profile::none},
        {"dumb", "", Profile::none},
        {"dumb", "truecolor", Profile::none},  // dumb asks for no sequences at all
        {"xterm-256color", "truecolor", Profile::full},
        {"xterm", "24bit", Profile::full},
        {"", "truecolor", Profile::full},
        {"xterm", "yes", Profile::ansi16},  // only truecolor and 24bit mean full
        {"xterm-kitty", "", Profile::full},
        {"xterm-ghostty", "", Profile::full},
        {"wezterm", "", Profile::full},
        {"alacritty", "", Profile::full},
        {"foot-extra", "", Profile::full},
        {"xterm-direct", "", Profile::full},
        {"xterm-256color", "", Profile::ansi256},
        {"screen-256color", "", Profile::ansi256},
        {"tmux-256color", "", Profile::ansi256},
        {"rxvt-unicode-256color", "", Profile::ansi256},
        {"xterm", "", Profile::ansi16},
        {"xterm-color", "", Profile::ansi16},
        {"screen", "", Profile::ansi16},
        {"screen.xterm-new", "", Profile::ansi16},
        {"tmux", "", Profile::ansi16},
        {"linux", "", Profile::ansi16},
        {"vt100", "", Profile::ansi16},
        {"rxvt-unicode", "", Profile::ansi16},
        {"ansi", "", Profile::ansi16},
        {"mystery-color", "", Profile::ansi16},
        {"vt52", "", Profile::none},
        {"mystery", "", Profile::none},
        {"xtermish", "", Profile::none},  // a family is matched whole
    };
    for (const Case& c : cases) {
        // These rows carry no description, so a failure prints both inputs instead.
        EXPECT_EQ(terminalProfile(c.term, c.colorterm), c.expected)
            << "TERM=" << c.term << " COLORTERM=" << c.colorterm;
    }
}

}  // namespace
}  // namespace tarnel::style
