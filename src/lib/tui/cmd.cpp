/*
 * Builds Cmd values as handles to a shared, immutable Body. Each factory fills only the fields its
 * kind uses, and an empty Cmd holds no body, so the accessors fall back to none, a zero delay or
 * an empty list. Copying a Cmd shares its body.
 */
#include "lib/tui/cmd.hpp"

namespace tarnel::tui {

struct Cmd::Body {
    Kind kind = Kind::none;
    std::function<Msg()> task;
    std::chrono::milliseconds delay{0};
    std::function<Msg(Wall::time_point)> make;
    std::vector<Cmd> commands;
};

Cmd Cmd::task(std::function<Msg()> fn) {
    Cmd c;
    // An empty function gives the none command, so run never calls an empty task.
    if (!fn) return c;
    auto b = std::make_shared<Body>();
    b->kind = Kind::task;
    b->task = std::move(fn);
    c.body_ = std::move(b);
    return c;
}

Cmd Cmd::after(std::chrono::milliseconds delay, std::function<Msg(Wall::time_point)> make) {
    Cmd c;
    if (!make) return c;
    auto b = std::make_shared<Body>();
    b->kind = Kind::timer;
    b->delay = delay;
    b->make = std::move(make);
    c.body_ = std::move(b);
    return c;
}

Cmd Cmd::batch(std::vector<Cmd> cmds) {
    // Nones are dropped before counting: batch({none, quit}) returns the quit command itself, and
    // all nones give none.
    std::erase_if(cmds, [](const Cmd& c) { return !c; });
    if (cmds.empty()) return Cmd{};
    if (cmds.size() == 1) return std::move(cmds.front());
    auto b = std::make_shared<Body>();
    b->kind = Kind::batch;
    b->commands = std::move(cmds);
    Cmd c;
    c.body_ = std::move(b);
    return c;
}

Cmd Cmd::quit() {
    // One body is built once and shared by every quit command.
    static const auto body = [] {
        auto b = std::make_shared<Body>();
        b->kind = Kind::quit;
        return b;
    }();
    Cmd c;
    c.body_ = body;
    return c;
}

Cmd::Kind Cmd::kind() const { return body_ ? body_->kind : Kind::none; }

std::chrono::milliseconds Cmd::delay() const { return body_ ? body_->delay : std::chrono::milliseconds{0}; }

const std::vector<Cmd>& Cmd::commands() const {
    // A static empty list, so the returned reference stays valid for a Cmd without a body.
    static const std::vector<Cmd> none;
    return body_ ? body_->commands : none;
}

Msg Cmd::run(Wall::time_point at) const {
    switch (kind()) {
        // Task and timer bodies are only made with a non-empty function, so these calls have
        // something to call. A batch's members are not run here.
        case Kind::task: return body_->task();
        case Kind::timer: return body_->make(at);
        default: return {};
    }
}

}  // namespace tarnel::tui
