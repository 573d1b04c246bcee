#pragma once
// A message-update-view program for the terminal. One loop thread owns the
// model and alone runs its update and its view; commands run on tasks of
// their own and report back with messages; other threads post messages with
// Send. The framework knows nothing of what the program shows.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lib/tui/cmd.hpp"

namespace tarnel::tui {

// A key pressed, by name: a printable character as itself in UTF-8 ("a",
// "G", "é"), " " for the space bar, "enter", "esc", "backspace", "tab",
// "up", "down", "left", "right", "home", "end", "pgup", "pgdown", "delete",
// "insert", "f1"-"f12", "ctrl+a"-"ctrl+z" (but "tab", "enter" and
// "backspace" keep their own names), "alt+" before any of these for a key
// pressed with Alt. Pasted text arrives whole as one KeyMsg whose name is
// the text itself.
struct KeyMsg {
    std::string name;
};

// The terminal's size in columns and rows: once at start and after every
// resize. Never sent when the output is not a terminal.
struct WindowSizeMsg {
    int width = 0;
    int height = 0;
};

struct Options {
    int input = 0;   // the terminal's keys come from here
    int output = 1;  // and the screen goes here
    bool altScreen = true;
    // Frames that messages cause come at most this often a second; a frame
    // that a key or a new size causes is drawn at once.
    double maxFps = 60;
};

// The program's parts, called only on the loop thread. `view` is called only
// when a frame is due (at once after a key or a resize, otherwise never more
// often than maxFps), and only after a change.
struct Model {
    std::function<Cmd()> init;
    std::function<Cmd(Msg)> update;
    std::function<std::string()> view;
};

// Adapts a value type M with `Cmd Init() const`, `std::pair<M, Cmd>
// Update(Msg) &&` (works on the record it is given and hands it back) and a
// view function. The record is moved in and out of Update, never copied.
template <class M, class View>
Model hold(M initial, View view) {
    auto state = std::make_shared<M>(std::move(initial));
    return Model{
        [state] { return state->Init(); },
        [state](Msg msg) {
            auto [next, cmd] = std::move(*state).Update(std::move(msg));
            *state = std::move(next);
            return cmd;
        },
        [state, view] { return view(*state); },
    };
}

class Program {
public:
    explicit Program(Model model, Options options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Takes over the terminal (raw modes, alternate screen, hidden cursor),
    // runs the loop until a quit command, SIGTERM or SIGHUP (no error) or
    // SIGINT (the error "program was interrupted"), and gives the terminal
    // back exactly as it was before returning. Empty on a normal end, the
    // error's message otherwise. Call once; one program runs at a time.
    //
    // An output that is no terminal gets no modes and no WindowSizeMsg, and
    // frames are drawn on it uncut; an input that is no terminal keeps its
    // modes and is still read for keys, until its end.
    std::string Run();

    // Thread-safe. Hands msg to the loop, waiting while the loop is behind
    // (a fast producer is held back, memory does not grow); after the loop has
    // ended it returns at once and the message is dropped. Before Run,
    // messages wait for the loop (at most a few hundred; a further Send waits
    // until Run takes them). An update that calls Send is not held back. An
    // empty msg is dropped.
    //
    // `weight` is what msg holds in bytes, where that can be much: the
    // messages waiting are bounded in bytes too (16 MiB), so that a fast
    // producer of large messages is held back as early. A message heavier
    // than that alone still goes, once nothing else waits. `count` is how
    // many messages msg stands for, where it carries several (a batch): the
    // bound of a few hundred waiting counts them.
    //
    // The program must outlive the threads that call Send. The tasks of its
    // own commands need not: they post into state they share with it.
    void Send(Msg msg, std::size_t weight = 0, std::size_t count = 1);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnel::tui
