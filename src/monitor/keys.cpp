#include "monitor/keys.hpp"

#include "monitor/bindings.hpp"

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
    if (const Binding* b = findBinding(key)) return b->action(m, key);
    return {};
}

}  // namespace tarnel::monitor
