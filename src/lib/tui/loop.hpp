#pragma once
// The loop behind Program::Run. One thread, the caller of run, does all of
// it: it polls the signal pipe, the mailbox's wake-up pipe and the input,
// with a timeout that is the earliest of the next timer, the next frame
// (when something changed) and the end of an ESC's wait; it never wakes for
// nothing, so an idle program costs nothing between its timers.
//
// Messages are handled one by one as they come; the view is asked for only
// when a frame is due: something changed since the last frame, the last
// frame is a frame interval (1/maxFps) old, and the terminal has taken it.
// A burst of messages costs a few views, however long it is, and a terminal
// that does not read costs none: keys, signals and messages are still
// handled, and every way out still works. A key or a new size is what the
// user waits to see: its frame is drawn as soon as its update returns (once
// the terminal has taken the last one), before the messages that wait, and
// the interval for the frames messages cause counts from it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "lib/tui/keys.hpp"
#include "lib/tui/mailbox.hpp"
#include "lib/tui/output.hpp"
#include "lib/tui/program.hpp"
#include "lib/tui/renderer.hpp"
#include "lib/tui/signals.hpp"
#include "lib/tui/terminal.hpp"

namespace tarnel::tui {

class Loop {
public:
    Loop(Model& model, const Options& options, std::shared_ptr<Mailbox> mailbox);
    ~Loop();  // closes the mailbox; the members give back the terminal and the signals
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Runs until a quit command or a signal ends the loop: empty, or the
    // error that ended it.
    std::string run();

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point at;
        std::uint64_t order;  // timers due at once fire in the order they were set
        Cmd cmd;
    };
    struct Later {
        bool operator()(const Timer& a, const Timer& b) const { return a.at != b.at ? a.at > b.at : a.order > b.order; }
    };

    void step();
    int pollTimeout(Clock::time_point now) const;
    void handleSignals();
    void suspend();
    void resume();
    void readInput(Clock::time_point now);
    void stopInput();
    void writeOutput();
    void lostTerminal();
    void fireTimers(Clock::time_point now);
    void takeMessages();
    void checkSize();
    void dispatch(Msg msg);
    void dispatchKeys();
    void execute(const Cmd& cmd);
    void startTask(const Cmd& cmd);
    void draw();
    void drawIfUrgent();

    Model& model_;
    Options options_;
    std::shared_ptr<Mailbox> mailbox_;
    SignalWatch signals_;
    Terminal terminal_;  // given back before the signal handlers go
    Output output_;
    Renderer renderer_;
    KeyDecoder keys_;
    std::priority_queue<Timer, std::vector<Timer>, Later> timers_;
    std::uint64_t timerOrder_ = 0;

    bool done_ = false;
    std::string error_;
    std::optional<Size> size_;
    bool watchInput_;
    Clock::time_point lastInput_{};
    bool dirty_ = false;   // a message was handled since the last frame
    bool urgent_ = false;  // and among them a key or a new size
    Clock::duration frameInterval_;
    Clock::time_point nextFrame_{};

    std::deque<Msg> batch_;
    std::vector<std::string> keyNames_;
};

}  // namespace tarnel::tui
