#include "lib/style/style.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "lib/style/palette.hpp"
#include "lib/text/columns.hpp"

namespace tarnel::style {

namespace {

void appendNumber(std::string& out, int n) {
    char buf[4];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

}  // namespace

std::string Style::render(std::string_view text, Profile profile) const {
    std::string out;
    // Room for "ESC[1;38;5;NNNm" and "ESC[0m".
    out.reserve(text.size() + 20);
    renderTo(out, text, profile);
    return out;
}

void Style::renderTo(std::string& out, std::string_view text, Profile profile) const {
    for (char c : text) {
        if (c == '\n' || c == '\t' || c == '\r') {
            renderLines(out, text, profile);
            return;
        }
    }
    renderLine(out, text, profile);
}

void Style::openCodes(std::string& out, Profile profile) const {
    out.append("\x1b[");
    if (bold_) out.push_back('1');
    if (foreground_ >= 0) {
        if (bold_) out.push_back(';');
        const auto index = static_cast<std::uint8_t>(foreground_);
        if (profile == Profile::ansi16) {
            appendNumber(out, basicForegroundCode(nearestBasic(index)));
        } else if (index < 16) {
            // The basic colours have codes of their own on every terminal.
            appendNumber(out, basicForegroundCode(index));
        } else {
            out.append("38;5;");
            appendNumber(out, index);
        }
    }
    out.push_back('m');
}

void Style::closeCodes(std::string& out) { out.append("\x1b[0m"); }

void Style::renderLine(std::string& out, std::string_view line, Profile profile, std::size_t padding) const {
    open(out, profile);
    out.append(line);
    out.append(padding, ' ');
    close(out, profile);
}

// Tabs become four spaces and CR LF becomes LF; then every line is styled on
// its own, so no sequence spans a line break. Lines are padded to the display
// width of the widest, so a block of text stays a rectangle whatever
// surrounds it, but only while that padding adds no more than the text's own
// size: one wide line over many short ones would otherwise cost width times
// lines (a 300 KB text could ask for gigabytes). Time and memory stay linear
// in the text, whatever it holds.
void Style::renderLines(std::string& out, std::string_view text, Profile profile) const {
    std::string normal;
    normal.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            normal.append(4, ' ');
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else {
            normal.push_back(c);
        }
    }

    struct Line {
        std::string_view text;
        std::size_t width;
    };
    std::vector<Line> lines;
    std::size_t widest = 0;
    const std::string_view all(normal);
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string_view line = all.substr(start, end - start);
        const std::size_t width = text::displayWidth(line);
        lines.push_back({line, width});
        widest = std::max(widest, width);
        if (end == all.size()) break;
        start = end + 1;
    }

    std::size_t padding = 0;
    for (const Line& line : lines) padding += widest - line.width;
    const bool pad = padding <= normal.size();

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        renderLine(out, lines[i].text, profile, pad ? widest - lines[i].width : 0);
    }
}

}  // namespace tarnel::style
