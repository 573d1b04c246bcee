/*
 * Reads escape sequences for pieceAt, gives each character's width by utf8proc, and adds the
 * pieces of a line into its width from the left edge.
 */
#include "lib/text/columns.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace tarnel::text {

namespace {

bool isParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

detail::Sequence detail::escapeAt(std::string_view line, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    if (at + 1 < line.size() && line[at + 1] == '[') {
        std::size_t i = at + 2;
        bool plain = true;  // digits and separators only, as SGR takes them
        // A parameter byte above ';' (such as '?') makes the sequence something SGR does not take.
        while (i < line.size() && isParam(byte(i))) {
            if (byte(i) > ';') plain = false;
            ++i;
        }
        const std::size_t paramsEnd = i;
        while (i < line.size() && isIntermediate(byte(i))) ++i;
        // The line ends or a non-final byte follows: "\x1b[12" at 0 gives length 4, which pieceAt
        // drops.
        if (i == line.size() || !isFinal(byte(i))) {
            length = i - at;
            return Sequence::broken;
        }
        length = i + 1 - at;
        // "\x1b[1;31m" gives length 7 and SGR; an intermediate byte or another final makes it
        // other.
        return plain && i == paramsEnd && line[i] == 'm' ? Sequence::sgr : Sequence::other;
    }
    if (at + 1 < line.size() && line[at + 1] == ']') {
        // OSC: up to BEL or ESC \, or to the end of the line.
        std::size_t i = at + 2;
        while (i < line.size() && line[i] != '\a' && line[i] != '\x1b') ++i;
        // Ended by an ESC not followed by '\', the string stops before that ESC, which begins the
        // next piece.
        if (i < line.size() && line[i] == '\a') ++i;
        else if (i + 1 < line.size() && line[i + 1] == '\\') i += 2;
        length = i - at;
        return Sequence::other;
    }
    // An ESC at the end or before any other byte spans itself alone, which pieceAt shows as
    // strayEsc.
    length = 1;
    return Sequence::broken;
}

int detail::charColumns(char32_t cp) { return std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0); }

std::size_t sequenceLength(std::string_view line, std::size_t at) {
    std::size_t length = 0;
    detail::escapeAt(line, at, length);
    return length;
}

std::size_t displayWidth(std::string_view line) {
    int columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        // The running count lets a tab reach the next stop: after 3 columns it takes 5.
        const Piece piece = pieceAt(line, i, columns);
        columns += piece.columns;
        i += piece.length;
    }
    return static_cast<std::size_t>(columns);
}

}  // namespace tarnel::text
