#include "feed/connect.hpp"

#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "feed/batch.hpp"
#include "feed/dial.hpp"
#include "feed/event.hpp"
#include "lib/context/context.hpp"
#include "lib/text/controls.hpp"

namespace tarnel::feed {

namespace {

using context::Context;

// The current connection's context, and the highest number of a connect that
// has started. Every connect and the quit path read and replace them under
// this one lock. Never destroyed: reader and connect tasks may still run
// while the process exits.
struct Current {
    std::mutex mutex;
    std::shared_ptr<Context> context;
    ConnectId newest = std::numeric_limits<ConnectId>::min();
};
Current& current() {
    static auto* c = new Current;
    return *c;
}

void post(tui::Msg msg, std::size_t weight = 0, std::size_t count = 1) {
    if (uiProgram) uiProgram->Send(std::move(msg), weight, count);
}

// Hands the loop the events in hand.
void postBatch(eventBatchMsg batch) {
    // Weighed, so that the events waiting for the loop are bounded in bytes
    // (each may be as large as the message limit), and counted, so that they
    // are bounded in number as if each had come alone.
    const std::size_t weight = batch.weight();
    const std::size_t count = batch.size();
    post(std::move(batch), weight, count);
}

// One per connection: the news that it is up, then every decoded envelope, in
// the order read, all through the one queue, so the loop never sees an event
// or the loss of a connection before the connection itself. A read that fails
// because the connection was cancelled (a newer connect, or quit) ends the
// task silently; any other loss is reported with the connect's number, since
// a connection can also be lost on its own before a newer connect cancels it.
//
// Events go in batches: while the next message has come whole already, the
// reader reads it before it posts, up to a batch's bounds; an event is never
// held back to wait for another. So a fast feed costs the mailbox one post
// for many events, and a slow one an event a post, as it comes.
void readerTask(std::shared_ptr<ws::Conn> conn, std::shared_ptr<Context> ctx, ConnectId id) {
    if (!ctx->done()) post(connectedMsg{});
    std::string message;
    std::string error;
    ws::MessageType kind;
    event e;  // its room is kept from one message to the next
    const auto pool = std::make_shared<BatchPool>();
    eventBatchMsg batch = pool->take();
    while (conn->read(*ctx, kind, message, error)) {
        if (decodeEvent(message, e)) batch.add(e);
        if (!batch.empty() && (batch.full() || !conn->messageWaiting())) {
            postBatch(std::move(batch));
            batch = pool->take();
        }
    }
    // What was read before the end goes before the news of the end.
    if (!batch.empty()) postBatch(std::move(batch));
    if (!ctx->done()) post(disconnectedMsg{id});
    conn->close(closeNormal, "");
}

// Cancels the current connection on behalf of connect `id`, unless a newer
// connect has already started: the tasks of two connects built one after the
// other may start in either order, and the older one must not replace the
// newer one's connection: the one left is the one asked for last, and the
// only one whose loss the loop answers.
bool takeOver(ConnectId id) {
    Current& c = current();
    std::lock_guard lock(c.mutex);
    if (c.newest > id) return false;
    c.newest = id;
    if (c.context) c.context->cancel();
    return true;
}

tui::Msg dialAndRead(const std::string& url, const ChannelSet& channels, bool compress, ConnectId id) {
    if (!takeOver(id)) return {};

    const auto names = subscriptionList(channels);
    if (names.empty()) return errMsg{noChannelsError};

    auto conn = Context::withCancel(Context::background());
    {
        // Another connect may have stored its context since the cancel above;
        // it goes too, so overlapping connects leave one connection. A newer
        // connect that started meanwhile has cancelled what it found and
        // stores its own: this one gives way.
        Current& c = current();
        std::lock_guard lock(c.mutex);
        if (c.newest > id) return {};
        if (c.context) c.context->cancel();
        c.context = conn;
    }

    ws::DialResult dialed = dial(conn, url, names, connectionOptions(compress));
    if (!dialed.conn) {
        conn->cancel();
        // The error quotes what a server sent (a redirect target, a host
        // name); the screen shows it as one line of plain text.
        return errMsg{text::sanitize(dialed.error)};
    }
    // The reader outlives the command; the process does not wait for it. A
    // thread the system refuses is a connect that failed; the connection
    // goes with a normal close. (Shared: a thread that never started would
    // take a connection it was handed down with it.)
    std::shared_ptr<ws::Conn> opened = std::move(dialed.conn);
    try {
        std::thread(readerTask, opened, conn, id).detach();
    } catch (const std::system_error& e) {
        conn->cancel();
        opened->close(closeNormal, "");
        return errMsg{text::sanitize(std::string("cannot start the reader: ") + e.what())};
    }
    return {};  // the reader says it is connected
}

}  // namespace

eventMsg eventMsgOf(const event& e) {
    eventMsg m{std::string(e.Channel.view), std::string(e.Type.view), std::string(e.Data.bytes()), e.Data, true};
    m.scan.moveTo(m.data.data());
    return m;
}

void cancelConn() {
    Current& c = current();
    std::lock_guard lock(c.mutex);
    if (c.context) c.context->cancel();
}

tui::Cmd connect(std::string url, ChannelSet channels, bool compress, ConnectId id) {
    return tui::Cmd::task([url = std::move(url), channels = std::move(channels), compress, id] {
        return dialAndRead(url, channels, compress, id);
    });
}

tui::Cmd tick() {
    return tui::Cmd::after(tickInterval, [](tui::Cmd::Wall::time_point at) { return tui::Msg{tickMsg{at}}; });
}

tui::Cmd reconnectLater(ConnectId lost) {
    return tui::Cmd::after(reconnectDelay, [lost](tui::Cmd::Wall::time_point) { return tui::Msg{reconnectMsg{lost}}; });
}

}  // namespace tarnel::feed
