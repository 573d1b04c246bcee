#include "monitor/bindings.hpp"

#include "monitor/focus.hpp"

namespace tarnel::monitor {

namespace {

// Scrolling and selection are bounded by the list as it is shown now; when it
// later shrinks, nothing here pulls them back (the screens clamp).
std::int64_t visibleLength(const model& m) { return static_cast<std::int64_t>(m.filtered().size()); }

tui::Cmd quit(model&, std::string_view) {
    // The reader's pending read fails at once and it posts nothing; the
    // loop does not wait for it.
    feed::cancelConn();
    return tui::Cmd::quit();
}

// A new connection with the other compression offer; the connect cancels
// the current one first. It is also how a failed dial is tried again.
tui::Cmd toggleCompress(model& m, std::string_view) {
    m.compress = !m.compress;
    return m.connectAnew();
}

tui::Cmd openHelp(model& m, std::string_view) {
    m.showHelp = true;
    return {};
}

// A new filter is typed from nothing: "/" then enter is how a filter goes.
tui::Cmd startFilter(model& m, std::string_view) {
    m.editing = true;
    m.filter.clear();
    return {};
}

tui::Cmd togglePause(model& m, std::string_view) {
    m.paused = !m.paused;
    return {};
}

tui::Cmd toggleNoise(model& m, std::string_view) {
    m.hideNoisyTx = !m.hideNoisyTx;
    return {};
}

// Only the list goes: the counters, the swap pairs and an open pane stay.
tui::Cmd clearEvents(model& m, std::string_view) {
    m.events.clear();
    m.offset = 0;
    return {};
}

// The digit is the channel's place among the known five, from "1" swaps to
// "5" mimir; the binding names no other key.
tui::Cmd focusDigit(model& m, std::string_view digit) {
    focusChannel(m, feed::knownChannels[static_cast<std::size_t>(digit[0] - '1')]);
    return {};
}

tui::Cmd allChannels(model& m, std::string_view) {
    toggleAll(m);
    return {};
}

// The pane first; with the pane closed, the focus.
tui::Cmd escape(model& m, std::string_view) {
    if (m.showDetail) {
        m.showDetail = false;
    } else if (m.focused) {
        unfocus(m);
    }
    return {};
}

// The pane opens on the newest entry shown, with its text from the top.
tui::Cmd toggleDetail(model& m, std::string_view) {
    m.detailScroll = 0;
    if (m.showDetail) {
        m.showDetail = false;
        return {};
    }
    m.showDetail = true;
    if (const std::int64_t n = visibleLength(m); n > 0) m.detailIdx = n - 1;
    return {};
}

// With the pane open: the older entry, its text from the top. Closed: the
// window one entry back; the "new" count goes, since the user is looking.
tui::Cmd up(model& m, std::string_view) {
    if (m.showDetail) {
        if (m.detailIdx > 0) {
            --m.detailIdx;
            m.detailScroll = 0;
        }
    } else {
        if (m.offset < visibleLength(m) - 1) ++m.offset;
        m.newBelow = 0;
    }
    return {};
}

// With the pane open the text keeps its position, so that the same part of
// like events can be compared one after the other.
tui::Cmd down(model& m, std::string_view) {
    if (m.showDetail) {
        if (m.detailIdx < visibleLength(m) - 1) ++m.detailIdx;
    } else if (m.offset > 0) {
        --m.offset;
    }
    return {};
}

// -1 on an empty list: the pane clamps it.
tui::Cmd latest(model& m, std::string_view) {
    if (m.showDetail) {
        m.detailIdx = visibleLength(m) - 1;
    } else {
        m.offset = 0;
        m.newBelow = 0;
    }
    return {};
}

tui::Cmd textBack(model& m, std::string_view) {
    if (m.showDetail && m.detailScroll > 0) --m.detailScroll;
    return {};
}

// No upper bound: the pane does not know its length here. Raised past the
// end, it takes as many presses back before the text moves.
tui::Cmd textOn(model& m, std::string_view) {
    if (m.showDetail) ++m.detailScroll;
    return {};
}

// Every name is bound once (the tests hold the table to it), so dispatch
// does not care about the order: the two bindings without a row come first,
// then the help screen's order.
constexpr std::array bindings = {
    // No rows: the hint line names them.
    Binding{{"q", "ctrl+c"}, {}, quit},
    Binding{{"?"}, {}, openHelp},
    Binding{{"k", "up"}, {Section::navigation, "k / ↑", "scroll up"}, up},
    Binding{{"j", "down"}, {Section::navigation, "j / ↓", "scroll down"}, down},
    Binding{{"G"}, {Section::navigation, "G", "jump to latest"}, latest},
    Binding{{"enter"}, {Section::navigation, "enter", "toggle detail view"}, toggleDetail},
    Binding{{"h", "left"}, {Section::navigation, "h / ←", "scroll detail left"}, textBack},
    Binding{{"l", "right"}, {Section::navigation, "l / →", "scroll detail right"}, textOn},
    Binding{{"esc"}, {Section::navigation, "esc", "close detail / unfocus"}, escape},
    Binding{{"1", "2", "3", "4", "5"}, {Section::channels, "1-5", "focus single channel"}, focusDigit},
    Binding{{"a"}, {Section::channels, "a", "toggle all / unfocus"}, allChannels},
    Binding{{"/"}, {Section::display, "/", "filter events"}, startFilter},
    Binding{{"n"}, {Section::display, "n", "toggle noisy transactions"}, toggleNoise},
    Binding{{"z"}, {Section::display, "z", "toggle compression"}, toggleCompress},
    Binding{{"p", " "}, {Section::display, "p / space", "pause stream"}, togglePause},
    Binding{{"c"}, {Section::display, "c", "clear events"}, clearEvents},
};

constexpr std::array hint = {
    HintPiece{{"?"}, "help"},  HintPiece{{"/"}, "filter"},      HintPiece{{"p"}, "pause"},
    HintPiece{{"c"}, "clear"}, HintPiece{{"j", "k"}, "scroll"}, HintPiece{{"enter"}, "detail"},
    HintPiece{{"q"}, "quit"},
};

}  // namespace

std::span<const Binding> normalBindings() { return bindings; }

const Binding* findBinding(std::string_view key) {
    for (const Binding& b : bindings) {
        if (b.keys.contains(key)) return &b;
    }
    return nullptr;
}

std::span<const HintPiece> keyHint() { return hint; }

}  // namespace tarnel::monitor
