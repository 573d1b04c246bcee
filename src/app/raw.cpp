#include "app/raw.hpp"

#include <chrono>
#include <string>

#include "app/fatal.hpp"
#include "lib/sys/write.hpp"
#include "lib/sys/signals.hpp"
#include "feed/dial.hpp"
#include "feed/event.hpp"
#include "lib/style/style.hpp"
#include "render/channels.hpp"
#include "render/render.hpp"

namespace tarnel::app {

int runRaw(std::string_view url, const feed::ChannelSet& channels) {
    const auto names = feed::subscriptionList(channels);

    auto run = context::Context::withCancel(context::Context::background());
    if (std::string failed = sys::startSignalTask(run); !failed.empty()) fatal(failed);

    ws::DialResult dialed = feed::dial(run, url, names, feed::dialOptions());
    if (!dialed.conn) fatal(dialed.error);
    ws::Conn& conn = *dialed.conn;

    render::SwapPairs swapPairs;
    const style::Profile profile = style::outputProfile();
    std::string message;
    std::string line;
    std::string error;
    feed::eventView e;
    ws::MessageType kind;
    while (conn.read(*run, kind, message, error)) {
        // The event borrows from the message, which stays put until the next read.
        if (!feed::decodeEventView(message, e) || e.Type.view == "heartbeat") continue;
        render::rememberSnapshot(swapPairs, e.Channel.view, e.Type.view, e.Data);
        line.clear();
        render::renderLine(line, swapPairs, e.Channel.view, e.Type.view, e.Data, std::chrono::system_clock::now(),
                           profile);
        line += '\n';
        // One write per event, so a reader of the pipe sees each as it comes;
        // a signal abandons a write that a full pipe holds up.
        if (!sys::writeAll(1, line, *run)) break;
    }

    conn.close(feed::closeNormal, "");
    run->cancel();
    return 0;
}

}  // namespace tarnel::app
