#include "lib/tui/program.hpp"

// The loop is not in place yet: a program only holds its model.

namespace tarnel::tui {

struct Program::Impl {
    Model model;
    Options options;
};

Program::Program(Model model, Options options) : impl_(std::make_unique<Impl>(Impl{std::move(model), options})) {}
Program::~Program() = default;

std::string Program::Run() { return "the terminal loop is not built yet"; }

void Program::Send(Msg) {}

}  // namespace tarnel::tui
