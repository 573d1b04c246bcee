#pragma once
// The detail pane's text: an event's payload re-indented as JSON, hard-wrapped
// to the terminal, split in lines.
//
// Making it takes a pass over the whole payload (up to the feed's 1 MiB) and
// the screen is redrawn after every message, so the last text made is kept:
// it is made again only when the payload's bytes or the wrap limit differ.
// The key is the payload's content, compared byte for byte, not where the
// event is stored: the list moves and frees records as it is trimmed or
// cleared, and equal bytes always make the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::screens {

// Lines of at most `limit` bytes (10 when limit is smaller): each line of the
// text (split at "\n"; k breaks give k + 1 pieces) longer than that gives its
// first `limit` bytes, then continues on lines that begin with four spaces,
// each at most `limit` bytes long, spaces included. Bytes, not characters: a
// cut may fall inside a character. Joined with "\n", none after the last.
std::string wrapLines(std::string_view text, std::int64_t limit);

class PaneText {
public:
    std::size_t lineCount() const { return starts_.size(); }
    // Without its line break.
    std::string_view line(std::size_t i) const;
    // The heap it holds.
    std::size_t bytes() const { return text_.capacity() + starts_.capacity() * sizeof(std::size_t); }

private:
    friend class PaneMemo;
    void assign(std::string text);

    std::string text_;
    std::vector<std::size_t> starts_;  // where each line begins in text_
};

// The pane text of `payload` on a terminal `width` columns wide: indented
// with two spaces a level, every token kept byte for byte, or the payload's
// own bytes when it is not exactly one JSON value; then wrapped at width - 6.
// The reference stays valid until the next call on the same thread.
const PaneText& paneText(std::string_view payload, std::int64_t width);

// Lets go of the kept text (the pane was closed).
void forgetPaneText();
// Bytes the kept text and its key hold, for the benchmarks.
std::size_t paneTextBytes();

}  // namespace tarnel::screens
