#include "lib/tui/renderer.hpp"

#include "lib/tui/fit.hpp"

namespace tarnel::tui {

namespace {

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
    for (std::size_t r = 0; r < lines.size(); ++r) {
        if (!whole_ && r < before && rows_[r] == lines[r]) continue;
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
        for (std::size_t r = lines.size(); r < before; ++r) {
            if (rows_[r].empty()) continue;
            moveTo(out, r);
            out += "\x1b[K";
        }
    }

    rows_.resize(lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) rows_[r].assign(lines[r]);
    whole_ = false;
}

}  // namespace tarnel::tui
