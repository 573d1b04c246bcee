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
    // A palette index 0-255, as decimal text ("243"). Any other text leaves
    // the style without a foreground.
    constexpr Style& foreground(std::string_view paletteIndex) {
        foreground_ = -1;
        if (paletteIndex.empty() || paletteIndex.size() > 3) return *this;
        int value = 0;
        for (char c : paletteIndex) {
            if (c < '0' || c > '9') return *this;
            value = value * 10 + (c - '0');
        }
        if (value <= 255) foreground_ = value;
        return *this;
    }
    constexpr Style& bold() {
        bold_ = true;
        return *this;
    }

    // The text rendered for a profile, which the caller settled (for
    // standard output, with outputProfile).
    std::string render(std::string_view text, Profile profile) const;
    // The same, appended to `out`: no allocation of its own for a single line
    // without tabs or carriage returns when `out` has room.
    void renderTo(std::string& out, std::string_view text, Profile profile) const;
    // The sequence that begins the style and the one that ends it, for a
    // caller that writes one line of text between them itself (no tab, CR or
    // line feed): open, the text, close gives what renderTo gives. Both
    // write nothing where the style or the profile has no sequence.
    // Inline: most lines are written with no profile at all.
    void open(std::string& out, Profile profile) const {
        if (hasCodes(profile)) openCodes(out, profile);
    }
    void close(std::string& out, Profile profile) const {
        if (hasCodes(profile)) closeCodes(out);
    }

    friend constexpr bool operator==(const Style&, const Style&) = default;

private:
    bool hasCodes(Profile profile) const { return profile != Profile::none && (bold_ || foreground_ >= 0); }
    void openCodes(std::string& out, Profile profile) const;
    static void closeCodes(std::string& out);
    void renderLine(std::string& out, std::string_view line, Profile profile, std::size_t padding = 0) const;
    void renderLines(std::string& out, std::string_view text, Profile profile) const;

    bool bold_ = false;
    int foreground_ = -1;  // -1: none
};

}  // namespace tarnel::style
