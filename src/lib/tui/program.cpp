/*
 * The model, options and a shared mailbox live in Impl. Run builds a Loop on them once, and the
 * destructor closes the mailbox so that tasks still holding it drop their posts instead of
 * waiting.
 */
#include "lib/tui/program.hpp"

#include <atomic>

#include "lib/tui/loop.hpp"
#include "lib/tui/mailbox.hpp"

namespace tarnel::tui {

struct Program::Impl {
    Model model;
    Options options;
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    std::atomic<bool> ran{false};
};

Program::Program(Model model, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->model = std::move(model);
    impl_->options = options;
}

Program::~Program() { impl_->mailbox->close(); }

std::string Program::Run() {
    // exchange lets only the first Run start a loop, even when two threads call it.
    if (impl_->ran.exchange(true)) return "the program has run already";
    Loop loop(impl_->model, impl_->options, impl_->mailbox);
    return loop.run();
}

void Program::Send(Msg msg, std::size_t weight, std::size_t count) {
    if (msg.has_value()) impl_->mailbox->post(std::move(msg), weight, count);
}

}  // namespace tarnel::tui
