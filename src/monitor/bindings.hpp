#pragma once
// The keys of normal mode as one table: each binding holds the key names
// that reach it, the help screen's row for it and what it does. Dispatch,
// the help screen and the key hint are all made from it, so that what a
// key does and what the screens say of it cannot drift apart.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "lib/tui/program.hpp"
#include "monitor/model.hpp"

namespace tarnel::monitor {

// Key names as the framework gives them: "k", "up", " " for the space bar.
// At most five, the digits'.
class KeyNames {
public:
    template <class... Names>
    constexpr KeyNames(Names... names) : names_{std::string_view(names)...}, count_(sizeof...(Names)) {
        static_assert(sizeof...(Names) >= 1 && sizeof...(Names) <= maxNames);
    }

    constexpr const std::string_view* begin() const { return names_.data(); }
    constexpr const std::string_view* end() const { return names_.data() + count_; }
    // Most names are one byte: the first byte tells nearly all of them
    // apart before a whole comparison is asked for. No name is empty, so
    // when the sizes match both have a first byte.
    constexpr bool contains(std::string_view key) const {
        for (const std::string_view name : *this) {
            if (name.size() == key.size() && name[0] == key[0] && name == key) return true;
        }
        return false;
    }

private:
    static constexpr std::size_t maxNames = 5;
    std::array<std::string_view, maxNames> names_;
    std::size_t count_;
};

// Where the help screen lists a binding. Not every binding has a row: "?"
// is what opened the screen, and quitting is on the hint line.
enum class Section { none, navigation, channels, display };

struct HelpRow {
    Section section = Section::none;
    std::string_view keys;  // as the screen shows them: "k / ↑", "1-5"
    std::string_view does;
};

struct Binding {
    KeyNames keys;
    HelpRow help;
    // Gets the key pressed, which tells apart the keys of one binding (the
    // digits, each its own channel). Any pane or focus condition is its own.
    tui::Cmd (*action)(model& m, std::string_view key);
};

// Every binding, in the help screen's order within each section.
std::span<const Binding> normalBindings();

// The binding that `key` reaches, or none: in normal mode every other key
// does nothing.
const Binding* findBinding(std::string_view key);

// One piece of the key hint: the keys it shows, joined by "/", a colon and
// its word ("j/k:scroll"). It stands for the bindings its keys reach, one or
// more: j and k are two bindings and one piece. The other keys of a binding
// (the space bar, ctrl+c, the arrows) are left to the help screen, for room.
struct HintPiece {
    KeyNames keys;
    std::string_view word;
};

// The pieces in the hint's order, which is not the table's.
std::span<const HintPiece> keyHint();

}  // namespace tarnel::monitor
