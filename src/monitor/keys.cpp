#include "monitor/keys.hpp"

#include <array>

#include "monitor/focus.hpp"

namespace tarnel::monitor {

namespace {

// While the filter is typed every key goes to it, so "q" is a letter of the
// filter and ctrl+c does not quit. Only one-byte names are typed in: a
// character outside ASCII, or pasted text, never enters the filter, which so
// holds single-byte characters only and loses one with each backspace.
void editFilter(model& m, std::string_view key) {
    m.offset = 0;
    if (key == "esc" || key == "enter") {
        m.editing = false;  // the filter stays in force
    } else if (key == "backspace") {
        if (!m.filter.empty()) m.filter.pop_back();
    } else if (key.size() == 1 && key[0] >= ' ' && key[0] < 0x7F) {
        // A pasted tab or line break is one byte too, but no typed character.
        m.filter += key;
    }
}

// Scrolling and selection are bounded by the list as it is shown now; when it
// later shrinks, nothing here pulls them back (the screens clamp).
std::int64_t visibleLength(const model& m) { return static_cast<std::int64_t>(m.filtered().size()); }

tui::Cmd quit(model&) {
    // The reader's pending read fails at once and it posts nothing; the
    // loop does not wait for it.
    feed::cancelConn();
    return tui::Cmd::quit();
}

// A new connection with the other compression offer; the connect cancels
// the current one first. It is also how a failed dial is tried again.
tui::Cmd toggleCompress(model& m) {
    m.compress = !m.compress;
    return m.connectAnew();
}

tui::Cmd openHelp(model& m) {
    m.showHelp = true;
    return {};
}

// A new filter is typed from nothing: "/" then enter is how a filter goes.
tui::Cmd startFilter(model& m) {
    m.editing = true;
    m.filter.clear();
    return {};
}

tui::Cmd togglePause(model& m) {
    m.paused = !m.paused;
    return {};
}

tui::Cmd toggleNoise(model& m) {
    m.hideNoisyTx = !m.hideNoisyTx;
    return {};
}

// Only the list goes: the counters, the swap pairs and an open pane stay.
tui::Cmd clearEvents(model& m) {
    m.events.clear();
    m.offset = 0;
    return {};
}

template <std::size_t digit>
tui::Cmd focusDigit(model& m) {
    focusChannel(m, feed::knownChannels[digit - 1]);
    return {};
}

tui::Cmd allChannels(model& m) {
    toggleAll(m);
    return {};
}

// The pane first; with the pane closed, the focus.
tui::Cmd escape(model& m) {
    if (m.showDetail) {
        m.showDetail = false;
    } else if (m.focused) {
        unfocus(m);
    }
    return {};
}

// The pane opens on the newest entry shown, with its text from the top.
tui::Cmd toggleDetail(model& m) {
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
tui::Cmd up(model& m) {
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
tui::Cmd down(model& m) {
    if (m.showDetail) {
        if (m.detailIdx < visibleLength(m) - 1) ++m.detailIdx;
    } else if (m.offset > 0) {
        --m.offset;
    }
    return {};
}

// -1 on an empty list: the pane clamps it.
tui::Cmd latest(model& m) {
    if (m.showDetail) {
        m.detailIdx = visibleLength(m) - 1;
    } else {
        m.offset = 0;
        m.newBelow = 0;
    }
    return {};
}

tui::Cmd textBack(model& m) {
    if (m.showDetail && m.detailScroll > 0) --m.detailScroll;
    return {};
}

// No upper bound: the pane does not know its length here. Raised past the
// end, it takes as many presses back before the text moves.
tui::Cmd textOn(model& m) {
    if (m.showDetail) ++m.detailScroll;
    return {};
}

struct Binding {
    std::string_view key;
    tui::Cmd (*action)(model&);
};

constexpr std::array normalBindings = {
    Binding{"q", quit},
    Binding{"ctrl+c", quit},
    Binding{"?", openHelp},
    Binding{"/", startFilter},
    Binding{"p", togglePause},
    Binding{" ", togglePause},
    Binding{"n", toggleNoise},
    Binding{"z", toggleCompress},
    Binding{"c", clearEvents},
    Binding{"1", focusDigit<1>},
    Binding{"2", focusDigit<2>},
    Binding{"3", focusDigit<3>},
    Binding{"4", focusDigit<4>},
    Binding{"5", focusDigit<5>},
    Binding{"a", allChannels},
    Binding{"esc", escape},
    Binding{"enter", toggleDetail},
    Binding{"k", up},
    Binding{"up", up},
    Binding{"j", down},
    Binding{"down", down},
    Binding{"G", latest},
    Binding{"h", textBack},
    Binding{"left", textBack},
    Binding{"l", textOn},
    Binding{"right", textOn},
};

}  // namespace

tui::Cmd handleKey(model& m, std::string_view key) {
    if (m.editing) {
        editFilter(m, key);
        return {};
    }
    if (m.showHelp) {
        // Any key only closes the help screen: "q" there does not quit.
        m.showHelp = false;
        return {};
    }
    for (const Binding& b : normalBindings) {
        if (b.key == key) return b.action(m);
    }
    return {};
}

}  // namespace tarnel::monitor
