#include "lib/tui/fit.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "lib/text/utf8.hpp"

namespace tarnel::tui {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr std::string_view joiner = "\xE2\x80\x8D";  // U+200D ZERO WIDTH JOINER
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

// What one piece of a line is on the screen, the piece at `at` when the line
// has taken `column` columns before it.
struct Piece {
    enum Kind {
        sgr,       // an SGR sequence: passes whole, no column
        dropped,   // any other sequence, or one the line ends inside: no column
        strayEsc,  // an ESC that begins no sequence: U+FFFD
        tab,       // blanks up to the next stop
        replaced,  // a control, a C1 control or a byte that is not UTF-8: U+FFFD
        shown,     // a character, shown as it is; zero-width marks take no column
    } kind;
    std::size_t length;  // the line's bytes it spans
    int columns;
};

Piece pieceAt(std::string_view line, std::size_t at, int column) {
    const unsigned char b = static_cast<unsigned char>(line[at]);
    if (b >= 0x20 && b < 0x7F) return {Piece::shown, 1, 1};
    if (b == 0x1B) {
        std::size_t length = 0;
        const Sequence kind = escapeAt(line, at, length);
        if (kind == Sequence::sgr) return {Piece::sgr, length, 0};
        if (kind == Sequence::broken && length == 1) return {Piece::strayEsc, 1, 1};
        return {Piece::dropped, length, 0};
    }
    if (b == '\t') return {Piece::tab, 1, tabStop - column % tabStop};
    const text::Decoded d = text::decodeAt(line, at);
    const char32_t cp = d.codePoint;
    if (!d.valid || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return {Piece::replaced, d.length, 1};
    return {Piece::shown, d.length, std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0)};
}

}  // namespace

Fitted fitLine(std::string_view line, int width, std::string& out) {
    Fitted fitted;
    bool cut = false;
    // Zero-width marks follow the character they belong to: gone with it.
    bool lastShown = false;
    // A joiner joins the next character to the one before it, and a terminal
    // joins whatever it is sent next, even on another row after a cursor
    // move: a joiner (and the marks after it) waits here until a character
    // follows it on this row, and one that the row ends with, or that the
    // edge cuts off from its character, is never written.
    std::string heldBack;
    const auto fits = [&](int columns) { return width <= 0 || fitted.columns + columns <= width; };
    // Before anything that takes a column, what was held back goes out.
    const auto release = [&] {
        out.append(heldBack);
        heldBack.clear();
    };
    for (std::size_t i = 0; i < line.size();) {
        const Piece piece = pieceAt(line, i, fitted.columns);
        const std::string_view bytes = line.substr(i, piece.length);
        i += piece.length;
        // Styles after the cut still pass, so that a style closing past the
        // edge is closed.
        if (piece.kind == Piece::sgr) {
            out.append(bytes);
            fitted.styled = true;
            continue;
        }
        if (piece.kind == Piece::dropped || cut) continue;
        if (piece.kind == Piece::strayEsc) {
            if (!fits(1)) {
                cut = true;
            } else {
                release();
                out.append(replacement);
                ++fitted.columns;
            }
            continue;
        }
        if (piece.kind == Piece::tab) {
            int spaces = piece.columns;
            if (!fits(spaces)) {
                spaces = width - fitted.columns;
                cut = true;
            }
            release();
            out.append(static_cast<std::size_t>(spaces), ' ');
            fitted.columns += spaces;
            lastShown = true;
            continue;
        }
        const std::string_view shown = piece.kind == Piece::replaced ? replacement : bytes;
        if (piece.columns == 0) {
            if (!lastShown) continue;
            if (!heldBack.empty() || shown == joiner) {
                heldBack.append(shown);
            } else {
                out.append(shown);
            }
            continue;
        }
        if (!fits(piece.columns)) {
            cut = true;
            lastShown = false;
            continue;
        }
        release();
        out.append(shown);
        fitted.columns += piece.columns;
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
    // Where a joiner that no character has followed yet begins: the cut
    // comes before it, as fitLine never writes it.
    std::size_t joinerAt = std::string_view::npos;
    int columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        const Piece piece = pieceAt(line, i, columns);
        if (columns + piece.columns > width || (bounded && i + piece.length == line.size())) break;
        if (piece.columns > 0) {
            joinerAt = std::string_view::npos;
        } else if (joinerAt == std::string_view::npos && piece.kind == Piece::shown &&
                   line.substr(i, piece.length) == joiner) {
            joinerAt = i;
        }
        columns += piece.columns;
        i += piece.length;
        kept = i;
    }
    return joinerAt != std::string_view::npos ? joinerAt : kept;
}

std::size_t sequenceLength(std::string_view line, std::size_t at) {
    std::size_t length = 0;
    escapeAt(line, at, length);
    return length;
}

}  // namespace tarnel::tui
