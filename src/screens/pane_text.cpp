#include "screens/pane_text.hpp"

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

}  // namespace

std::string wrapLines(std::string_view text, std::int64_t limit) {
    const std::size_t l = limit < static_cast<std::int64_t>(minWrap) ? minWrap : static_cast<std::size_t>(limit);
    std::string out;
    // Every continuation line adds four bytes for at most l - 4 it carries.
    out.reserve(text.size() + text.size() / (l - continuation.size()) * continuation.size() + 1);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view piece = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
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
        if (nl == std::string_view::npos) return out;
        out += '\n';
        pos = nl + 1;
    }
}

std::string_view PaneText::line(std::size_t i) const {
    const std::size_t start = starts_[i];
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

void PaneText::assign(std::string text) {
    text_ = std::move(text);
    text_.shrink_to_fit();  // wrapLines reserved for the worst case
    starts_.clear();
    starts_.push_back(0);
    for (std::size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1)) {
        starts_.push_back(at + 1);
    }
    starts_.shrink_to_fit();
}

// One payload's text at a time: the pane shows one event.
class PaneMemo {
public:
    const PaneText& get(std::string_view payload, std::int64_t width) {
        const std::int64_t limit = width - paneMargin;
        if (!made_ || limit != limit_ || payload != std::string_view(payload_)) {
            const auto indented = json::reindent(payload, maxIndented);
            text_.assign(wrapLines(indented ? std::string_view(*indented) : payload, limit));
            payload_.assign(payload);
            payload_.shrink_to_fit();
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
