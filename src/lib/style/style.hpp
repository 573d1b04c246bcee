#pragma once
// Styled text for the terminal: bold and 256-colour foregrounds, written as
// SGR sequences the output can show, or not at all when it shows no colour.

#include <string>
#include <string_view>

namespace tarnel::style {

enum class Profile {
    none,     // plain text, no sequences at all
    ansi16,   // colours become the nearest of the 16 basic ones
    ansi256,  // 38;5;N
    full,     // a true-colour terminal; palette colours are still 38;5;N
};

// Settled once, on first use, from standard output and the environment
// (NO_COLOR, CLICOLOR, CLICOLOR_FORCE, CI, TERM, COLORTERM); fixed afterwards.
Profile outputProfile();

class Style {
public:
    // A palette index 0-255, as decimal text ("243").
    Style& foreground(std::string_view paletteIndex);
    Style& bold();

    // The text rendered for the output's profile.
    std::string render(std::string_view text) const;
    // The text rendered for a given profile (tests, and callers that settled
    // the profile themselves).
    std::string render(std::string_view text, Profile profile) const;

private:
    bool bold_ = false;
    int foreground_ = -1;  // -1: none
};

}  // namespace tarnel::style
