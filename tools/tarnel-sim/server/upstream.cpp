/*
 * Keeps one upstream feed connection going on a thread of its own, writing each envelope as a line
 * to an optional writer and then passing it on. dial makes the first connection on the caller's
 * thread. start then launches run, which alternates between readAll, until the connection drops,
 * and a back-off loop of dials. stop sets a flag under the mutex and cancels the shared context,
 * which wakes a back-off wait as well as a blocked read or dial.
 */
#include "tarnel-sim/server/upstream.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "feed/channels.hpp"
#include "feed/dial.hpp"
#include "tarnel-sim/network/time_mark.hpp"

namespace tarnel::sim::server {

namespace {

constexpr std::chrono::seconds firstDelay{1};
constexpr std::chrono::seconds longestDelay{30};

// Builds the list of every known channel afresh, for the URL and for each dial.
std::vector<std::string_view> everyChannel() { return {feed::knownChannels.begin(), feed::knownChannels.end()}; }

std::string seconds(std::chrono::steady_clock::duration d) {
    char text[32];
    // Prints one decimal place, so a gap of 2.36 seconds is logged as "2.4 s".
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

// url_ is built from base_ after base_ has been moved in, which works only because base_ is
// declared before url_.
Upstream::Upstream(std::string base, std::unique_ptr<LineWriter> writer)
    : base_(std::move(base)),
      url_(feed::subscriptionURL(base_, everyChannel())),
      writer_(std::move(writer)),
      stop_(context::Context::withCancel(context::Context::background())) {}

// stop must come before join: without the cancel, the thread could stay inside a read and join
// would block.
Upstream::~Upstream() {
    stop();
    join();
}

bool Upstream::dial(std::string& error) {
    ws::DialResult dialed = feed::dial(stop_, base_, everyChannel(), feed::dialOptions());
    if (!dialed.conn) {
        error = dialed.error;
        return false;
    }
    conn_ = std::move(dialed.conn);
    return true;
}

void Upstream::start(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    // Time marks count milliseconds from this moment, which is set before the thread starts so the
    // first record sees it.
    begun_ = std::chrono::steady_clock::now();
    // start expects dial to have succeeded, because readAll reads conn_ at once.
    thread_ = std::thread([this] { run(); });
}

void Upstream::stop() {
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock, so a waiter that is between testing the predicate and
        // going to sleep still sees it.
        stopped_ = true;
    }
    wake_.notify_all();
    stop_->cancel();
}

void Upstream::join() {
    if (thread_.joinable()) thread_.join();
}

bool Upstream::wait(std::chrono::seconds delay) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, which is true on stop, so the negation is true only
    // when the whole delay passes.
    return !wake_.wait_for(lock, delay, [this] { return stopped_; });
}

void Upstream::run() {
    auto delay = firstDelay;
    for (;;) {
        const auto received = readAll();
        if (!received) return;
        const auto lost = std::chrono::steady_clock::now();
        // The first try a second after the loss; each failed dial doubles
        // the wait, up to 30 s, so a feed down for long is not hammered.
        for (;;) {
            if (!wait(delay)) return;
            ws::DialResult dialed = feed::dial(stop_, base_, everyChannel(), feed::dialOptions());
            // A dial interrupted by stop ends the thread without logging a failure.
            if (stop_->done()) return;
            // Doubling from 1 s gives waits of 1, 2, 4, 8 and 16 s, then 30 instead of 32.
            const auto next = std::min(delay * 2, longestDelay);
            if (dialed.conn) {
                conn_ = std::move(dialed.conn);
                callbacks_.log("upstream back after a gap of " + seconds(std::chrono::steady_clock::now() - lost));
                delay = firstDelay;
                break;
            }
            callbacks_.log("upstream " + base_ + ": " + dialed.error + "; dialling again in " +
                           std::to_string(next.count()) + " s");
            delay = next;
        }
    }
}

bool Upstream::readAll() {
    std::string message, error;
    ws::MessageType type;
    std::uint64_t count = 0;
    const auto background = context::Context::background();
    // A false read means either the connection was lost or stop cancelled it; the check on
    // stop_->done() below tells the two apart.
    while (conn_->read(*background, stop_.get(), type, message, error)) {
        ++count;
        if (writer_) {
            const auto outcome = record(message);
            // A full or failed recording ends the whole reading and closes the connection. ended's
            // flag tells a write failure apart from reaching the cap.
            if (outcome != LineWriter::Outcome::written) {
                conn_->close(feed::closeNormal, "");
                callbacks_.ended(outcome == LineWriter::Outcome::failed, writer_->error());
                return false;
            }
        }
        // Each message is relayed only after it has been recorded.
        callbacks_.relay(message);
    }
    if (stop_->done()) {
        conn_->close(feed::closeNormal, "");
        return false;
    }
    callbacks_.log("upstream lost after " + std::to_string(count) + " messages: " + error + "; dialling again in " +
                   std::to_string(firstDelay.count()) + " s");
    conn_.reset();
    return true;
}

LineWriter::Outcome Upstream::record(const std::string& message) {
    line_.clear();
    const auto ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun_).count());
    // A mark is written only when the millisecond differs from the last one, so messages arriving
    // within the same millisecond share one mark.
    if (!marked_ || ms != lastMark_) {
        network::appendTimeMark(line_, ms);
        marked_ = true;
        lastMark_ = ms;
    }
    // One message, one line: a line feed inside a JSON message can only be
    // white space between its tokens, and a space reads the same.
    const std::size_t at = line_.size();
    line_ += message;
    std::replace_if(
        line_.begin() + static_cast<std::ptrdiff_t>(at), line_.end(), [](char c) { return c == '\n' || c == '\r'; },
        ' ');
    line_ += '\n';
    return writer_->write(line_);
}

}  // namespace tarnel::sim::server
