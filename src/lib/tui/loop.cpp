#include "lib/tui/loop.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

namespace tarnel::tui {

namespace {

constexpr const char* interrupted = "program was interrupted";
constexpr int defaultFps = 60;
// On the way out (or to the shell), what is left of a frame gets this long
// to reach a terminal that does not read; the terminal's own restore then
// gets its time.
constexpr std::chrono::milliseconds finishLimit{100};
constexpr nfds_t notPolled = 4;

}  // namespace

Loop::Loop(Model& model, const Options& options, std::shared_ptr<Mailbox> mailbox)
    : model_(model),
      options_(options),
      mailbox_(std::move(mailbox)),
      terminal_(options.input, options.output, options.altScreen),
      watchInput_(options.input >= 0),
      frameInterval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / (options.maxFps > 0 ? options.maxFps : defaultFps)))) {}

Loop::~Loop() { mailbox_->close(); }

std::string Loop::run() {
    if (mailbox_->wakeFd() < 0) return "no pipe for the loop's wake-ups";
    mailbox_->setLoopThread(std::this_thread::get_id());
    if (std::string error = signals_.start(); !error.empty()) return error;
    if (std::string error = terminal_.enter(); !error.empty()) return error;
    output_.setFd(terminal_.drawFd());
    output_.queue().append(terminal_.enterBytes());

    size_ = terminal_.size();
    if (size_) renderer_.resize(size_->width, size_->height);
    if (model_.init) execute(model_.init());
    if (size_ && !done_) dispatch(WindowSizeMsg{size_->width, size_->height});
    if (!done_) draw();
    while (!done_) step();

    mailbox_->close();
    output_.finish(finishLimit);
    Terminal::restore();
    signals_.stop();
    return error_;
}

void Loop::step() {
    pollfd fds[notPolled];
    nfds_t count = 0;
    const auto watch = [&](int fd, short events) {
        fds[count] = {fd, events, 0};
        return count++;
    };
    const nfds_t signal = watch(signals_.fd(), POLLIN);
    const nfds_t mail = watch(mailbox_->wakeFd(), POLLIN);
    const nfds_t input = watchInput_ ? watch(options_.input, POLLIN) : notPolled;
    const nfds_t output = output_.idle() ? notPolled : watch(output_.fd(), POLLOUT);
    if (poll(fds, count, pollTimeout(Clock::now())) < 0) {
        if (errno != EINTR) {
            error_ = std::string("waiting for input: ") + std::strerror(errno);
            done_ = true;
            return;
        }
        for (auto& p : fds) p.revents = 0;
    }
    // Signals first: after SIGTERM no further message is handled.
    if (fds[signal].revents) handleSignals();
    if (!done_ && output != notPolled && fds[output].revents) writeOutput();
    const auto now = Clock::now();
    if (!done_ && input != notPolled && fds[input].revents) readInput(now);
    if (!done_ && keys_.waiting() && now >= lastInput_ + keys_.quietLimit()) {
        keys_.flush(keyNames_);
        dispatchKeys();
        drawIfUrgent();
    }
    if (!done_) fireTimers(now);
    if (!done_ && fds[mail].revents) takeMessages();
    if (!done_ && dirty_ && output_.idle() && (urgent_ || Clock::now() >= nextFrame_)) draw();
}

int Loop::pollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    const auto consider = [&](Clock::time_point t) {
        if (!wake || t < *wake) wake = t;
    };
    if (!timers_.empty()) consider(timers_.top().at);
    // While a frame is on its way the next waits for the terminal: the
    // output's poll wakes the loop.
    if (dirty_ && output_.idle()) consider(urgent_ ? now : nextFrame_);
    if (keys_.waiting()) consider(lastInput_ + keys_.quietLimit());
    if (!wake) return -1;
    if (*wake <= now) return 0;
    // Rounded up: waking a little early would only spin until it is time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
    return static_cast<int>(std::min<std::int64_t>(ms, 3600 * 1000));
}

void Loop::handleSignals() {
    bool resized = false, continued = false;
    for (int signo : signals_.take()) {
        switch (signo) {
            case SIGINT:
                error_ = interrupted;
                done_ = true;
                break;
            case SIGTERM:
            case SIGHUP: done_ = true; break;
            case SIGWINCH: resized = true; break;
            case SIGTSTP:
                suspend();
                continued = true;
                break;
            case SIGCONT: continued = true; break;
            default: break;
        }
    }
    if (done_) return;
    if (continued) resume();
    // However many resizes came, the size is read once.
    if (resized || continued) checkSize();
    drawIfUrgent();
}

void Loop::suspend() {
    // Back to the shell as it was: what is left of a frame goes now or
    // never, since after the restore it would land on the shell's screen.
    output_.finish(finishLimit);
    Terminal::restore();
    // Returns once the process continues.
    signals_.suspend();
}

void Loop::resume() {
    // The screen is taken again before anything is drawn on it, and the
    // next frame, drawn at once, is drawn whole.
    if (terminal_.reenter()) output_.queue().append(terminal_.enterBytes());
    renderer_.invalidate();
    dirty_ = true;
    nextFrame_ = Clock::now();
    writeOutput();
}

void Loop::readInput(Clock::time_point now) {
    char buf[4096];
    const ssize_t n = read(options_.input, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        stopInput();
        // A terminal whose input ends has gone (its window closed while
        // SIGHUP was ignored, say): nothing can be shown or typed any more.
        if (terminal_.inputIsTerminal()) lostTerminal();
        return;
    }
    lastInput_ = now;
    keys_.feed({buf, static_cast<std::size_t>(n)}, keyNames_);
    dispatchKeys();
    drawIfUrgent();
}

void Loop::stopInput() {
    // The end of the input, or a hang-up: nothing more comes, so what is
    // held is decided now, and the input is not polled again.
    watchInput_ = false;
    keys_.flush(keyNames_);
    dispatchKeys();
}

void Loop::dispatchKeys() {
    if (!keyNames_.empty()) urgent_ = true;
    for (auto& name : keyNames_) dispatch(KeyMsg{std::move(name)});
    keyNames_.clear();
}

void Loop::fireTimers(Clock::time_point now) {
    // Only those due now: a timer set by one of them waits for the next step.
    std::vector<Cmd> due;
    while (!timers_.empty() && timers_.top().at <= now) {
        due.push_back(timers_.top().cmd);
        timers_.pop();
    }
    for (const Cmd& cmd : due) {
        Msg msg = cmd.run(Cmd::Wall::now());
        if (msg.has_value()) dispatch(std::move(msg));
    }
}

void Loop::takeMessages() {
    mailbox_->take(batch_);
    for (Msg& msg : batch_) dispatch(std::move(msg));
    batch_.clear();
}

void Loop::checkSize() {
    const auto size = terminal_.size();
    if (!size || (size_ && size->width == size_->width && size->height == size_->height)) return;
    size_ = size;
    renderer_.resize(size->width, size->height);
    urgent_ = true;
    dispatch(WindowSizeMsg{size->width, size->height});
}

void Loop::dispatch(Msg msg) {
    if (done_ || !model_.update) return;
    const Cmd cmd = model_.update(std::move(msg));
    dirty_ = true;
    execute(cmd);
}

void Loop::execute(const Cmd& cmd) {
    switch (cmd.kind()) {
        case Cmd::Kind::none: break;
        case Cmd::Kind::quit: done_ = true; break;
        case Cmd::Kind::batch:
            for (const Cmd& c : cmd.commands()) execute(c);
            break;
        case Cmd::Kind::timer: timers_.push({Clock::now() + cmd.delay(), timerOrder_++, cmd}); break;
        case Cmd::Kind::task: startTask(cmd); break;
    }
}

void Loop::startTask(const Cmd& cmd) {
    // The task, and every thread it starts, leaves the signals to the loop.
    QuietSignals quiet;
    try {
        std::thread([mailbox = mailbox_, cmd] {
            Msg msg = cmd.run();
            if (msg.has_value()) mailbox->post(std::move(msg));
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the command is lost, the loop goes on.
    }
}

void Loop::writeOutput() {
    if (output_.flush() == Output::State::failed && terminal_.outputIsTerminal()) lostTerminal();
}

void Loop::lostTerminal() {
    // As on SIGHUP: the program ends without an error.
    done_ = true;
}

void Loop::draw() {
    const auto started = Clock::now();
    const std::string text = model_.view ? model_.view() : std::string();
    renderer_.frame(text, output_.queue());
    dirty_ = false;
    urgent_ = false;
    nextFrame_ = started + frameInterval_;
    writeOutput();
}

void Loop::drawIfUrgent() {
    // The messages waiting in the mailbox are taken after this frame, not
    // before it: under a busy feed they are what would hold the key up.
    if (!done_ && urgent_ && dirty_ && output_.idle()) draw();
}

}  // namespace tarnel::tui
