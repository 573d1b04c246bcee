#include "lib/tui/fit.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "lib/text/utf8.hpp"

namespace tarnel::tui {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr int tabStop = 8;

bool isParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

enum class Sequence { sgr, other, broken };

// line[at] is ESC. Sets length to the bytes the sequence (or what there is of
// it) spans, and says whether it is an SGR to keep.
Sequence escapeAt(std::string_view line, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    if (at + 1 < line.size() && line[at + 1] == '[') {
        std::size_t i = at + 2;
        bool plain = true;  // digits and separators only, as SGR takes them
        while (i < line.size() && isParam(byte(i))) {
            if (byte(i) > ';') plain = false;
            ++i;
        }
        const std::size_t paramsEnd = i;
        while (i < line.size() && isIntermediate(byte(i))) ++i;
        if (i == line.size() || !isFinal(byte(i))) {
            length = i - at;
            return Sequence::broken;
        }
        length = i + 1 - at;
        return plain && i == paramsEnd && line[i] == 'm' ? Sequence::sgr : Sequence::other;
    }
    if (at + 1 < line.size() && line[at + 1] == ']') {
        // OSC: up to BEL or ESC \, or to the end of the line.
        std::size_t i = at + 2;
        while (i < line.size() && line[i] != '\a' && line[i] != '\x1b') ++i;
        if (i < line.size() && line[i] == '\a') ++i;
        else if (i + 1 < line.size() && line[i + 1] == '\\') i += 2;
        length = i - at;
        return Sequence::other;
    }
    length = 1;
    return Sequence::broken;
}

}  // namespace

Fitted fitLine(std::string_view line, int width, std::string& out) {
    Fitted fitted;
    bool cut = false;
    // Zero-width marks follow the character they belong to: gone with it.
    bool lastShown = false;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        if (b == 0x1B) {
            std::size_t length = 0;
            const Sequence kind = escapeAt(line, i, length);
            if (kind == Sequence::sgr) {
                out.append(line.substr(i, length));
                fitted.styled = true;
            } else if (kind == Sequence::broken && length == 1 && !cut) {
                if (width > 0 && fitted.columns + 1 > width) {
                    cut = true;
                } else {
                    out.append(replacement);
                    ++fitted.columns;
                }
            }
            i += length;
            continue;
        }
        if (cut) {
            ++i;
            continue;
        }
        if (b == '\t') {
            int spaces = tabStop - fitted.columns % tabStop;
            if (width > 0 && fitted.columns + spaces > width) {
                spaces = width - fitted.columns;
                cut = true;
            }
            out.append(static_cast<std::size_t>(spaces), ' ');
            fitted.columns += spaces;
            lastShown = true;
            ++i;
            continue;
        }
        std::string_view shown;
        int columns = 1;
        if (b >= 0x20 && b < 0x7F) {
            shown = line.substr(i, 1);
            ++i;
        } else {
            const text::Decoded d = text::decodeAt(line, i);
            const char32_t cp = d.codePoint;
            if (!d.valid || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                shown = replacement;
            } else {
                shown = line.substr(i, d.length);
                columns = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
            }
            i += d.length;
        }
        if (columns <= 0) {
            if (lastShown) out.append(shown);
            continue;
        }
        if (width > 0 && fitted.columns + columns > width) {
            cut = true;
            lastShown = false;
            continue;
        }
        out.append(shown);
        fitted.columns += columns;
        lastShown = true;
    }
    return fitted;
}

std::size_t cutAtColumns(std::string_view line, int width) {
    // Nothing past the bound is looked at; what reaches it may run on past
    // it, and is left out.
    const std::size_t bound = std::size_t{16} * static_cast<std::size_t>(width > 0 ? width : 0) + 4096;
    const bool bounded = line.size() > bound;
    if (bounded) line = line.substr(0, bound);
    std::size_t kept = 0;
    int columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        std::size_t length = 1;
        int takes = 1;
        if (b == 0x1B) {
            // A stray ESC shows as U+FFFD; a sequence, whole or in part, takes nothing.
            const Sequence kind = escapeAt(line, i, length);
            if (!(kind == Sequence::broken && length == 1)) takes = 0;
        } else if (b == '\t') {
            takes = tabStop - columns % tabStop;
        } else if (b < 0x20 || b >= 0x7F) {
            const text::Decoded d = text::decodeAt(line, i);
            length = d.length;
            const char32_t cp = d.codePoint;
            if (d.valid && cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F))
                takes = std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0);
        }
        if (columns + takes > width || (bounded && i + length == line.size())) break;
        columns += takes;
        i += length;
        kept = i;
    }
    return kept;
}

}  // namespace tarnel::tui
