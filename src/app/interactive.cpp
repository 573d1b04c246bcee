#include "app/interactive.hpp"

#include <cstdlib>

#include "app/fatal.hpp"
#include "feed/connect.hpp"
#include "lib/tui/program.hpp"
#include "monitor/model.hpp"
#include "screens/screens.hpp"

namespace tarnel::app {

void runInteractive(std::string url, feed::ChannelSet channels) {
    // Readers still running when the loop ends post into a program that has
    // ended (their posts return at once), up to the very end of the process,
    // which does not wait for them: the program is never destroyed.
    auto* program = new tui::Program(tui::hold(monitor::model(std::move(url), std::move(channels)), screens::View));
    // In place before the loop starts, so before any reader can post.
    feed::uiProgram = program;
    const std::string error = program->Run();
    if (!error.empty()) fatal(error);
    // A dial in progress or a reader may still be running: the process ends
    // without waiting for them, and without tearing down what they use.
    std::_Exit(0);
}

}  // namespace tarnel::app
