#pragma once
// What a program's update asks the framework to do next, and the messages
// that come back.

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tarnel::tui {

// A message is any copyable value; an empty Msg is no message at all.
using Msg = std::any;

// What Update asks the framework to do next. A plain value: cheap to copy,
// and open to tests, which look at what a command is without running it.
class Cmd {
public:
    enum class Kind { none, task, timer, batch, quit };
    using Wall = std::chrono::system_clock;

    Cmd() = default;  // none

    // Runs fn on a task of its own; the message it returns (if any) is
    // delivered to the loop.
    static Cmd task(std::function<Msg()> fn);
    // One-shot timer: after delay, delivers make(the wall-clock time it fired).
    static Cmd after(std::chrono::milliseconds delay, std::function<Msg(Wall::time_point)> make);
    // Starts every command together. Empty commands are dropped; a batch of
    // one is that command.
    static Cmd batch(std::vector<Cmd> cmds);
    // Ends the loop: Run returns without an error.
    static Cmd quit();

    Kind kind() const;
    explicit operator bool() const { return kind() != Kind::none; }
    // timer: its delay
    std::chrono::milliseconds delay() const;
    // batch: its commands
    const std::vector<Cmd>& commands() const;
    // task: runs its function here and now; timer: makes its message as if it
    // fired at `at`. Empty for the other kinds. For tests, and for the
    // framework's own tasks.
    Msg run(Wall::time_point at = Wall::now()) const;

private:
    struct Body;
    std::shared_ptr<const Body> body_;
};

}  // namespace tarnel::tui
