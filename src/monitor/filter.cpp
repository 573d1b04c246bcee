#include <atomic>
#include <cstdint>

#include "lib/text/case.hpp"
#include "monitor/channel_set.hpp"
#include "monitor/filter.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor {

namespace {

// Numbers for filter texts, never 0 (a line not asked yet) and never given
// twice in the process.
std::uint64_t newTextNumber() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Visible model::filtered() const {
    // Nothing can be left out: the stored list itself, with events of
    // unknown channels too, since no record is looked at.
    if (filter.empty() && !hideNoisyTx && allKnownEnabled(channels)) return Visible(std::span(events));

    std::uint64_t number = 0;  // the filter text's, when there is one
    if (!filter.empty()) {
        if (!matched_) matched_ = std::make_unique<MatchedFilter>();
        if (matched_->number == 0 || filter != matched_->text) {
            matched_->text = filter;
            matched_->number = newTextNumber();
        }
        number = matched_->number;
    }
    std::string needleBuf;
    std::string_view needle;  // lowered once a line needs asking
    std::string lineBuf;

    std::vector<const tarnel::render::rendered*> picked;
    picked.reserve(events.size());
    for (const auto& e : events) {
        if (!isEnabled(channels, e.channel)) continue;
        if (hideNoisyTx && e.noisy) continue;
        if (number != 0) {
            if (e.match.text != number) {
                if (needle.empty()) needle = text::lowerInto(needleBuf, filter, false);
                // The line as the screen shows it: its styling sequences are
                // no text to match, and do not stand between the pieces they
                // style.
                e.match = {number, text::lowerInto(lineBuf, e.line, true).find(needle) != std::string_view::npos};
            }
            if (!e.match.holds) continue;
        }
        picked.push_back(&e);
    }
    return Visible(std::move(picked));
}

}  // namespace tarnel::monitor
