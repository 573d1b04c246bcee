#include "screens/pane_text.hpp"

#include <algorithm>

#include "lib/json/indent.hpp"

namespace tarnel::screens {

namespace {

// A terminal narrower than 16 columns still wraps at 10 bytes, which leaves
// six for the piece after its four spaces of continuation.
constexpr std::size_t minWrap = 10;
constexpr std::string_view continuation = "    ";

// Each level of nesting adds two spaces to every line inside it, so a payload
// nested thousands deep indents to far more than its own size. Past this the
// pane shows the payload's bytes as they came, only wrapped: sixteen times
// the feed's largest message holds any payload of sensible depth.
constexpr std::size_t maxIndented = std::size_t{16} << 20;

// The pane's margin: four spaces before each line, and two columns to spare.
constexpr std::int64_t paneMargin = 6;

// Calls f(piece, last) for each line of text, split at "\n".
template <class F>
void eachPiece(std::string_view text, F f) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            f(text.substr(pos), true);
            return;
        }
        f(text.substr(pos, nl - pos), false);
        pos = nl + 1;
    }
}

// Continuation lines a piece of `size` bytes needs at limit l: each carries
// l - 4 bytes of what the first line left.
std::size_t continuations(std::size_t size, std::size_t l) {
    const std::size_t carried = l - continuation.size();
    return size > l ? (size - l + carried - 1) / carried : 0;
}

std::size_t wrapLimit(std::int64_t limit) {
    return limit < static_cast<std::int64_t>(minWrap) ? minWrap : static_cast<std::size_t>(limit);
}

bool anyLonger(std::string_view text, std::int64_t limit) {
    const std::size_t l = wrapLimit(limit);
    bool longer = false;
    eachPiece(text, [&](std::string_view piece, bool) { longer = longer || piece.size() > l; });
    return longer;
}

}  // namespace

std::string wrapLines(std::string_view text, std::int64_t limit) {
    const std::size_t l = wrapLimit(limit);
    // Sized exactly first: the pane keeps this text as long as it is open.
    std::size_t added = 0;
    eachPiece(text, [&](std::string_view piece, bool) { added += continuations(piece.size(), l); });
    std::string out;
    out.reserve(text.size() + added * (continuation.size() + 1));
    eachPiece(text, [&](std::string_view piece, bool last) {
        if (piece.size() > l) {
            out.append(piece.substr(0, l));
            out += '\n';
            piece.remove_prefix(l);
            while (continuation.size() + piece.size() > l) {
                out += continuation;
                out.append(piece.substr(0, l - continuation.size()));
                out += '\n';
                piece.remove_prefix(l - continuation.size());
            }
            out += continuation;
        }
        out.append(piece);
        if (!last) out += '\n';
    });
    return out;
}

std::string_view PaneText::line(std::size_t i) const {
    const std::size_t start = starts_[i];
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

void PaneText::assign(std::string text) {
    text_ = std::move(text);
    starts_.clear();
    starts_.shrink_to_fit();
    starts_.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);
    starts_.push_back(0);
    for (std::size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1)) {
        starts_.push_back(at + 1);
    }
}

// One payload's text at a time: the pane shows one event.
class PaneMemo {
public:
    const PaneText& get(std::string_view payload, std::int64_t width) {
        const std::int64_t limit = width - paneMargin;
        if (!made_ || limit != limit_ || payload != std::string_view(payload_)) {
            auto indented = json::reindent(payload, maxIndented);
            std::string text = indented ? std::move(*indented) : std::string(payload);
            // Most payloads indent to lines that fit: no second copy then.
            if (anyLonger(text, limit)) text = wrapLines(text, limit);
            text_.assign(std::move(text));
            payload_ = std::string(payload);  // no room left over from a larger one
            limit_ = limit;
            made_ = true;
        }
        return text_;
    }

    void forget() {
        if (!made_) return;
        *this = PaneMemo();
    }

    std::size_t bytes() const { return made_ ? payload_.capacity() + text_.bytes() : 0; }

private:
    bool made_ = false;
    std::string payload_;
    std::int64_t limit_ = 0;
    PaneText text_;
};

namespace {

// The screens are drawn on the UI loop alone; one memo per thread keeps tests
// and benchmarks that draw elsewhere out of each other's way.
thread_local PaneMemo memo;

}  // namespace

const PaneText& paneText(std::string_view payload, std::int64_t width) { return memo.get(payload, width); }

void forgetPaneText() { memo.forget(); }

std::size_t paneTextBytes() { return memo.bytes(); }

}  // namespace tarnel::screens
