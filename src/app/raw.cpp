#include "app/raw.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "app/fatal.hpp"
#include "feed/dial.hpp"
#include "feed/event.hpp"
#include "lib/style/style.hpp"
#include "lib/sys/buffer_queue.hpp"
#include "lib/sys/signal_task.hpp"
#include "lib/sys/write.hpp"
#include "render/road.hpp"

namespace tarnel::app {

namespace {

// Raw mode runs in two stages: a reader thread frames and inflates each
// message straight into a buffer of the queue, and this thread decodes,
// renders and writes. While standard output is slow for a moment the socket
// is still read and pings still answered, until the queue is full.
//
// The queue holds at most 4 MiB in its buffers (their room, not their
// length), so a message up to the 1 MiB limit always fits and the whole run
// stays well within 16 MB whatever the messages' sizes. 1024 slots of small
// events are a few hundred kilobytes: they stay in the caches the two
// threads share, where 4096 did not (a run at full speed took a third
// longer), and are still a minute of a real feed's pace.
constexpr std::size_t queueSlots = 1024;
constexpr std::size_t queueBytes = std::size_t{4} << 20;
// The writer gives buffers back so many at a time, not after the whole of
// what it took: a reader that waits for room goes on meanwhile, where it
// used to wait for the whole batch to be written and the stages took turns.
constexpr std::size_t releaseEvery = 64;

// The reader stage, on a thread of its own. It alone reads from the
// connection and closes it, after its last read:
// - the stream ends or breaks: the read failed, and close sends nothing;
// - `tear` is cancelled: the pending read tears the connection down at
//   once, without a close frame;
// - `stop` is cancelled: the pending read ends and the socket stays, so the
//   close says 1000; leaving the queue frees a reader that waits for room.
void readStage(ws::Conn& conn, context::Context& tear, context::Context& stop, sys::BufferQueue& queue) {
    ws::MessageType kind;
    std::string error;
    while (std::string* message = queue.claim()) {
        if (!conn.read(tear, &stop, kind, *message, error)) break;
        queue.publish();
        // Messages are handed over as they come, and a writer that sleeps
        // woken once what has been received holds no further message whole:
        // once a chunk of the socket's bytes is used up, before the read
        // waits. A writer that is awake sees the message itself (it looks at
        // the queue again before it sleeps), so only a sleeping one costs the
        // look at what was received.
        if (queue.consumerWaits() && !conn.messageWaiting()) queue.flush();
    }
    conn.close(feed::closeNormal, "");
    queue.finish();
}

// The writer stage: every message the reader hands over, in order, in
// batches of whatever waits. False when a line could not be written (the
// reader went away, or a signal abandoned a write a full pipe held up).
bool writeStage(sys::BufferQueue& queue, const context::Context& run) {
    render::Road road;
    const style::Profile profile = style::outputProfile();
    feed::event e;
    while (std::size_t n = queue.wait()) {
        // Given back a few at a time, so that a reader waiting for room
        // goes on while the rest of the batch is written.
        std::size_t done = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i - done == releaseEvery) {
                queue.release(i - done);
                done = i;
            }
            // The event borrows from the message, which stays put until it is released.
            if (!feed::decodeEvent(queue.at(i - done), e) || e.Type.view == "heartbeat") continue;
            bool noisy = false;  // raw mode prints noise like any other event
            const std::string_view line =
                road.line(e.Channel.view, e.Type.view, e.Data, std::chrono::system_clock::now(), profile, noisy, '\n');
            // One write per event, so a reader of the pipe sees each as it comes;
            // a signal abandons a write that a full pipe holds up.
            if (!sys::writeAll(1, line, run)) return false;
        }
        queue.release(n - done);
    }
    return true;
}

}  // namespace

int runRaw(std::string_view url, const feed::ChannelSet& channels) {
    const auto names = feed::subscriptionList(channels);

    auto run = context::Context::withCancel(context::Context::background());
    if (std::string failed = sys::startSignalTask(run); !failed.empty()) fatal(failed);

    ws::DialResult dialed = feed::dial(run, url, names, feed::dialOptions());
    if (!dialed.conn) fatal(dialed.error);
    ws::Conn& conn = *dialed.conn;

    // How the reader is ended, and so whether the feed hears a close 1000,
    // follows what the program was doing, as it did when one thread both
    // read and wrote. Standard output gone: the writer stops the reader and
    // the connection closes with 1000. A signal while the writer waits for
    // the feed ends the pending read at once and hangs up without a close
    // frame, as a signal on a quiet feed always did; a signal while the
    // writer is busy with events (a write that a full pipe holds up, say)
    // stops the reader instead, and the close says 1000.
    auto tear = context::Context::withCancel(context::Context::background());
    auto stop = context::Context::withCancel(context::Context::background());
    sys::BufferQueue queue(queueSlots, queueBytes);
    const auto onSignal = run->onCancel([&] { (queue.consumerWaits() ? tear : stop)->cancel(); });

    // Started after the signal task, so the reader has its signals blocked too.
    std::thread reader;
    try {
        reader = std::thread(readStage, std::ref(conn), std::ref(*tear), std::ref(*stop), std::ref(queue));
    } catch (const std::system_error& e) {
        conn.close(feed::closeNormal, "");
        fatal(std::string("cannot start the reader: ") + e.what());
    }

    if (!writeStage(queue, *run)) {
        stop->cancel();
        queue.leave();
    }
    reader.join();  // the connection is closed by then
    // A signal from now on finds nothing to end: its callback is gone (and
    // done, if it was running) before the queue is.
    run->removeOnCancel(onSignal);
    run->cancel();
    return 0;
}

}  // namespace tarnel::app
