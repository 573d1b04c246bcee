#include "lib/style/profile.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace tarnel::style {

namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// TERM names a terminal type, usually "<family>-<variant>" ("xterm-256color",
// "rxvt-unicode", "screen.xterm-new"): the family is what comes before the
// first "-" or ".".
std::string_view family(std::string_view term) { return term.substr(0, term.find_first_of("-.")); }

}  // namespace

// The terminal's own word for what it can do, in this order:
//   TERM "dumb"                                      -> none (it asks for no sequences)
//   COLORTERM "truecolor" or "24bit"                 -> full
//   TERM empty                                       -> none
//   TERM naming direct colour ("*-direct", "*truecolor*", "*24bit*"), or a
//   terminal that always has it (kitty, wezterm, ghostty, alacritty, foot,
//   also as "xterm-kitty", "xterm-ghostty")          -> full
//   TERM containing "256color"                       -> ansi256
//   TERM of the xterm, screen, tmux, linux, vt100, rxvt, ansi, cygwin,
//   putty, konsole, gnome or eterm families, or containing "color" or "ansi"
//                                                    -> ansi16
//   anything else                                    -> none: a terminal we
//   cannot name gets plain text rather than sequences it may print literally.
Profile terminalProfile(std::string_view term, std::string_view colorterm) {
    if (term == "dumb") return Profile::none;
    if (colorterm == "truecolor" || colorterm == "24bit") return Profile::full;
    if (term.empty()) return Profile::none;

    constexpr std::array<std::string_view, 5> directFamilies{"kitty", "wezterm", "ghostty", "alacritty", "foot"};
    const std::string_view fam = family(term);
    for (std::string_view f : directFamilies) {
        if (fam == f || (term.starts_with("xterm-") && term.substr(6) == f)) return Profile::full;
    }
    if (term.ends_with("-direct") || contains(term, "truecolor") || contains(term, "24bit")) return Profile::full;

    if (contains(term, "256color")) return Profile::ansi256;

    constexpr std::array<std::string_view, 12> basicFamilies{"xterm", "screen", "tmux",  "linux",   "vt100", "rxvt",
                                                             "ansi",  "cygwin", "putty", "konsole", "gnome", "eterm"};
    for (std::string_view f : basicFamilies) {
        if (fam == f) return Profile::ansi16;
    }
    if (contains(term, "color") || contains(term, "ansi")) return Profile::ansi16;
    return Profile::none;
}

Profile detectProfile(bool isTerminal, const Getenv& getenv) {
    if (!getenv("NO_COLOR").empty()) return Profile::none;

    const std::string force = getenv("CLICOLOR_FORCE");
    const bool forced = !force.empty() && force != "0";
    if (getenv("CLICOLOR") == "0" && !forced) return Profile::none;

    Profile profile = Profile::none;
    if (isTerminal && getenv("CI").empty()) profile = terminalProfile(getenv("TERM"), getenv("COLORTERM"));
    // Forcing asks for colour where there would be none; it never lowers what
    // the terminal has.
    if (profile == Profile::none && forced) return Profile::ansi16;
    return profile;
}

Profile outputProfile() {
    static const Profile profile = detectProfile(::isatty(STDOUT_FILENO) == 1, [](std::string_view name) {
        const char* value = std::getenv(std::string(name).c_str());
        return std::string(value ? value : "");
    });
    return profile;
}

}  // namespace tarnel::style
