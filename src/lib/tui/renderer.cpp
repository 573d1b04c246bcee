#include "lib/tui/renderer.hpp"

#include <algorithm>
#include <functional>

#include "lib/tui/fit.hpp"

namespace tarnel::tui {

namespace {

std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

void moveTo(std::string& out, std::size_t row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ";1H";
}

}  // namespace

void Renderer::resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    whole_ = true;
}

void Renderer::invalidate() { whole_ = true; }

void Renderer::frame(std::string_view view, std::string& out) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = view.find('\n', start);
        lines.push_back(view.substr(start, end == std::string_view::npos ? view.size() - start : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (height_ > 0 && lines.size() > static_cast<std::size_t>(height_)) {
        lines.erase(lines.begin(), lines.end() - height_);
    }

    const std::size_t before = rows_.size();
    const bool tracked = height_ > 0;
    const Scroll scroll = !whole_ && tracked ? planScroll(lines) : Scroll{};
    // The region's rows now show those of the last frame the scroll brought
    // in, or nothing: every row is compared with what it shows.
    appendScroll(scroll, out);
    const auto unchanged = [&](std::size_t r) {
        if (whole_) return false;
        if (tracked && scroll.by == 0) return screen_.unchanged[r] != 0;
        const int from = sourceRow(scroll, static_cast<int>(r));
        const std::string_view shown =
            from >= 0 && static_cast<std::size_t>(from) < before ? std::string_view(rows_[from]) : std::string_view();
        return shown == lines[r];
    };
    for (std::size_t r = 0; r < lines.size(); ++r) {
        if (unchanged(r)) continue;
        // The whole row is erased before it is written: a terminal that
        // gives a character another width than we do (one Unicode assigned
        // after its tables, say) ends the text elsewhere, and what it left
        // of the last frame must not stay.
        moveTo(out, r);
        out += "\x1b[2K";
        if (fitLine(lines[r], width_, out).styled) out += "\x1b[0m";
    }
    if (whole_) {
        if (height_ <= 0 || lines.size() < static_cast<std::size_t>(height_)) {
            moveTo(out, lines.size());
            out += "\x1b[J";
        }
    } else {
        // A scroll down may have brought rows of the last frame below its end.
        const std::size_t end = std::max(before, scroll.by < 0 ? static_cast<std::size_t>(scroll.bottom) + 1 : 0);
        for (std::size_t r = lines.size(); r < end; ++r) {
            const int from = sourceRow(scroll, static_cast<int>(r));
            if (from < 0 || static_cast<std::size_t>(from) >= before || rows_[from].empty()) continue;
            moveTo(out, r);
            out += "\x1b[K";
        }
    }

    // Rows that changed take their text, and their hash, which the chooser
    // made; a whole frame hashes every row.
    const bool all = whole_ || !tracked;
    rows_.resize(lines.size());
    hashes_.resize(tracked ? lines.size() : 0);
    for (std::size_t r = 0; r < lines.size(); ++r) {
        if (!all && screen_.unchanged[r]) continue;
        rows_[r].assign(lines[r]);
        if (tracked) hashes_[r] = whole_ ? hashOf(lines[r]) : screen_.afterHash[r];
    }
    whole_ = false;
}

Scroll Renderer::planScroll(const std::vector<std::string_view>& lines) {
    // The screen's every row: those past the last frame's lines are blank
    // (its rows below were cleared), and so are those past these lines.
    const std::size_t h = static_cast<std::size_t>(height_), before = rows_.size();
    screen_.unchanged.assign(h, 0);
    bool changed = false;
    for (std::size_t r = 0; r < h; ++r) {
        if (r < lines.size()) {
            screen_.unchanged[r] = r < before && rows_[r] == lines[r];
        } else {
            screen_.unchanged[r] = r >= before || rows_[r].empty();
        }
        changed = changed || !screen_.unchanged[r];
    }
    if (!changed) return {};

    static const std::size_t blank = hashOf({});
    screen_.before.assign(h, {});
    screen_.after.assign(h, {});
    screen_.beforeHash.assign(h, blank);
    screen_.afterHash.assign(h, blank);
    for (std::size_t r = 0; r < before; ++r) screen_.before[r] = rows_[r], screen_.beforeHash[r] = hashes_[r];
    for (std::size_t r = 0; r < lines.size(); ++r) {
        screen_.after[r] = lines[r];
        screen_.afterHash[r] = screen_.unchanged[r] ? hashes_[r] : hashOf(lines[r]);
    }
    return chooser_.choose(screen_);
}

}  // namespace tarnel::tui
