#include "monitor/keys.hpp"

#include <array>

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
    } else if (key.size() == 1) {
        m.filter += key;
    }
}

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
    return feed::connect(m.url, m.channels, m.compress);
}

struct Binding {
    std::string_view key;
    tui::Cmd (*action)(model&);
};

constexpr std::array normalBindings = {
    Binding{"q", quit},
    Binding{"ctrl+c", quit},
    Binding{"z", toggleCompress},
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
