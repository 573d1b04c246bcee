#include "lib/tui/fit.hpp"

#include "lib/text/columns.hpp"

namespace tarnel::tui {

using text::Piece;
using text::pieceAt;

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr std::string_view joiner = "\xE2\x80\x8D";  // U+200D ZERO WIDTH JOINER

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

}  // namespace tarnel::tui
