// A tiny program on the terminal framework, for the tests that drive it in
// a real terminal: it counts keys, shows the last one's name and the window
// size, quits on q and crashes on !.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "lib/sys/write.hpp"
#include "lib/tui/program.hpp"

namespace {

using namespace tarnel;

struct Demo {
    int keys = 0;
    std::string last = "none";
    int width = 0, height = 0;

    tui::Cmd Init() const { return {}; }

    std::pair<Demo, tui::Cmd> Update(tui::Msg msg) && {
        if (auto* k = std::any_cast<tui::KeyMsg>(&msg)) {
            ++keys;
            last = k->name;
            if (last == "q") return {std::move(*this), tui::Cmd::quit()};
            if (last == "!") raise(SIGSEGV);
        }
        if (auto* s = std::any_cast<tui::WindowSizeMsg>(&msg)) {
            width = s->width;
            height = s->height;
        }
        return {std::move(*this), {}};
    }
};

std::string view(const Demo& d) {
    return "tui demo pid " + std::to_string(getpid()) + "\n" + "keys " + std::to_string(d.keys) + " last \"" + d.last +
           "\"\n" + "size " + std::to_string(d.width) + "x" + std::to_string(d.height);
}

}  // namespace

int main() {
    tui::Program program(tui::hold(Demo{}, view));
    const std::string error = program.Run();
    if (!error.empty()) {
        sys::writeAll(2, "demo: " + error + "\n");
        return 1;
    }
    return 0;
}
