/*
 * Appends the banner's rows, each indented two blanks and styled alone, and builds a separator of
 * width rules styled dim as one piece.
 */
#include "screens/banner.hpp"

#include "render/styles.hpp"

namespace tarnel::screens {

void appendBanner(std::string& out, style::Profile profile) {
    for (const std::string_view row : bannerRows) {
        out += "  ";
        bannerStyle.renderTo(out, row, profile);
        out += '\n';
    }
}

std::string separatorLine(std::int64_t width, style::Profile profile) {
    constexpr std::string_view rule = "─";
    std::string plain;
    // A width at or below zero reserves and draws no rule, leaving only the line break.
    plain.reserve(rule.size() * static_cast<std::size_t>(width > 0 ? width : 0));
    for (std::int64_t i = 0; i < width; ++i) plain += rule;
    std::string line;
    line.reserve(plain.size() + 16);
    render::dimStyle.renderTo(line, plain, profile);
    line += '\n';
    return line;
}

}  // namespace tarnel::screens
