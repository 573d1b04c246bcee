#pragma once
// The monitor's connection cycle: the connect command, the reader task that
// posts every envelope into the loop, the tick and the reconnect timer, and
// the messages they deliver.

#include <chrono>
#include <cstdint>
#include <string>

#include "feed/channels.hpp"
#include "feed/event.hpp"
#include "lib/json/scanned.hpp"
#include "lib/tui/program.hpp"

namespace tarnel::feed {

// Every connect the monitor builds has a number, one more than the one
// before. The reader and the reconnect timer carry their connect's number:
// news of a connection that a newer connect has replaced is no news.
using ConnectId = std::int64_t;

// One decoded envelope, heartbeats included.
struct eventMsg {
    std::string channel;
    std::string type;
    std::string data;  // the payload's exact bytes
    // The payload as the reader scanned it while decoding the envelope, so
    // that the loop does not scan it again. Its views follow data's bytes
    // wherever the message moves them: payload() points them there. Not
    // scanned for a message made without it; payload() then says so.
    json::Scanned scan{};
    bool scanned = false;

    // The scan, its views on data's bytes where they are now; null when
    // there is none.
    const json::Scanned* payload() {
        if (!scanned) return nullptr;
        scan.moveTo(data.data());
        return &scan;
    }
};

// The message a decoded envelope makes: its texts and its payload's bytes
// copied out of the message read, the scan carried along.
eventMsg eventMsgOf(const event& e);
// A connect that produced no connection: the dial error, or noChannels.
struct errMsg {
    std::string err;
};
struct connectedMsg {};
// The reader lost its connection without being cancelled.
struct disconnectedMsg {
    ConnectId connection = 0;  // the connect that opened it
};
// The wait after a loss is over.
struct reconnectMsg {
    ConnectId connection = 0;  // the connect whose loss it answers
};
struct tickMsg {
    std::chrono::system_clock::time_point at;
};

inline constexpr std::chrono::seconds tickInterval{1};
inline constexpr std::chrono::seconds reconnectDelay{2};
inline constexpr const char* noChannelsError = "no channels selected";
inline constexpr const char* lostConnectionError = "disconnected, reconnecting...";

// The running program, which the reader tasks post through. Start-up sets it
// once, before the loop starts and so before any reader exists.
inline tui::Program* uiProgram = nullptr;

// Cancels the current connection (or the dial in progress), if there is one:
// its reader's pending read fails at once and the reader ends silently.
void cancelConn();

// Cancels the current connection, then dials url with the enabled known
// channels and the compression offer. A failed dial yields errMsg. Once
// connected, the reader task posts connectedMsg, then an eventMsg per event,
// then disconnectedMsg{id} if the connection is lost, in that order. Takes
// its arguments as values: it never looks at the monitor's record.
//
// Connects run on tasks of their own, in no set order: one that starts after
// a connect with a higher number has started yields nothing and leaves that
// one's connection alone, so the connection that remains is the newest's.
tui::Cmd connect(std::string url, ChannelSet channels, bool compress, ConnectId id);

// tickMsg after tickInterval.
tui::Cmd tick();
// reconnectMsg{lost} after reconnectDelay.
tui::Cmd reconnectLater(ConnectId lost);

}  // namespace tarnel::feed
