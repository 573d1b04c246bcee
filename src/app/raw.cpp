#include "app/raw.hpp"

#include <chrono>
#include <string>

#include "app/fatal.hpp"
#include "feed/dial.hpp"
#include "feed/event.hpp"
#include "lib/style/style.hpp"
#include "lib/sys/signal_task.hpp"
#include "lib/sys/write.hpp"
#include "render/road.hpp"

namespace tarnel::app {

int runRaw(std::string_view url, const feed::ChannelSet& channels) {
    const auto names = feed::subscriptionList(channels);

    auto run = context::Context::withCancel(context::Context::background());
    if (std::string failed = sys::startSignalTask(run); !failed.empty()) fatal(failed);

    ws::DialResult dialed = feed::dial(run, url, names, feed::dialOptions());
    if (!dialed.conn) fatal(dialed.error);
    ws::Conn& conn = *dialed.conn;

    render::Road road;
    const style::Profile profile = style::outputProfile();
    std::string message;
    std::string error;
    feed::event e;
    ws::MessageType kind;
    while (conn.read(*run, kind, message, error)) {
        // The event borrows from the message, which stays put until the next read.
        if (!feed::decodeEvent(message, e) || e.Type.view == "heartbeat") continue;
        bool noisy = false;  // raw mode prints noise like any other event
        const std::string_view line =
            road.line(e.Channel.view, e.Type.view, e.Data, std::chrono::system_clock::now(), profile, noisy, '\n');
        // One write per event, so a reader of the pipe sees each as it comes;
        // a signal abandons a write that a full pipe holds up.
        if (!sys::writeAll(1, line, *run)) break;
    }

    conn.close(feed::closeNormal, "");
    run->cancel();
    return 0;
}

}  // namespace tarnel::app
