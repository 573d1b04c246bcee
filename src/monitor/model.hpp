#pragma once
// The monitor's whole state: one plain record that the UI loop owns and
// hands through Update, one message at a time. Update works on the record
// it is given and hands it back; nothing else writes it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feed/channels.hpp"
#include "feed/connect.hpp"
#include "lib/style/style.hpp"
#include "lib/tui/program.hpp"
#include "monitor/bounds.hpp"
#include "monitor/filter.hpp"
#include "render/render.hpp"
#include "render/road.hpp"

namespace tarnel::monitor {

// Only the five known channels are ever shown, and they are always counted.
// Other names are counted too, but only so many of them and only when short:
// a feed that names a new channel in every heartbeat would otherwise grow
// the counts without end. A name past either bound is not entered; `total`
// still counts its envelope.
inline constexpr std::size_t maxOtherChannels = 64;
inline constexpr std::size_t maxChannelName = 256;

// The clocks the monitor reads: the wall clock for the lines' clock column,
// a monotonic one for uptime and rate, which must not jump when the wall
// clock is set. Tests put fixed readings here.
struct Clocks {
    std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
    std::function<std::chrono::steady_clock::time_point()> steady = [] { return std::chrono::steady_clock::now(); };
};

struct model {
    // The interactive start: the feed URL and the channel set from the
    // command line, every switch at its initial value.
    model(std::string url, feed::ChannelSet channels);

    std::string url;
    feed::ChannelSet channels;
    std::vector<tarnel::render::rendered> events;  // oldest first, within maxEvents and eventBudget
    std::string filter;
    bool editing = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Entries of the visible list below (newer than) the list window's last row.
    std::int64_t offset = 0;
    std::optional<std::string> err;  // the last connection error's message
    bool connected = false;
    std::chrono::steady_clock::time_point connectedAt{};
    std::int64_t total = 0;  // envelopes received, heartbeats included; never reset
    // Envelopes per channel name: the known five, and at most
    // maxOtherChannels other names of at most maxChannelName bytes.
    std::map<std::string, std::int64_t, std::less<>> perChannel;
    std::int64_t lastHeight = 0;  // highest last_height seen on swaps
    bool paused = false;
    bool hideNoisyTx = true;
    // The road every event takes to its line: it keeps the swap pair memory
    // `swapPairs` for the whole run, and the room a line is made in.
    tarnel::render::Road road;
    // Index into the visible list; not kept in range (the pane clamps it).
    std::int64_t detailIdx = 0;
    bool showDetail = false;
    std::int64_t detailScroll = 0;
    std::int64_t newBelow = 0;  // events stored while scrolled back
    bool compress = true;
    bool focused = false;
    std::optional<feed::ChannelSet> prevChannels;  // the set saved when focusing began
    bool showHelp = false;
    // The number of the newest connect built; Init's is 0. Only that
    // connect's loss starts a wait, and only the wait after it reconnects.
    feed::ConnectId currentConnect = 0;

    // Not state the user sees: where the time comes from, and the colour
    // profile lines and screens are styled for (standard output's unless set).
    Clocks clock;
    std::optional<style::Profile> colours;
    // What `events` holds in bytes, for its budget.
    ListBytes eventBytes;

    style::Profile profile() const { return colours ? *colours : style::outputProfile(); }

    // The first connect and the first tick, started together.
    tui::Cmd Init() const;
    // Takes one message; returns the changed record and at most one command.
    std::pair<model, tui::Cmd> Update(tui::Msg msg) &&;
    // The next connect, with the record's url, channels and compression
    // offer, numbered one past the last: from now on it is the current one.
    tui::Cmd connectAnew();

    // The stored events that pass the channel set, the noise switch and the
    // text filter, oldest first. Borrows from `events`: valid until the
    // record changes.
    //
    // Each stored line is read for the filter text once: the answer is kept
    // beside the line (render::Match) for that text, so that a frame reads
    // only the lines it has not asked yet, and costs the same however long
    // the stored lines are. Not to be called on one record from two threads
    // at once (the loop alone calls it).
    Visible filtered() const;

private:
    // One event; `recycled` when its message's room goes back to the reader
    // (a batch's), which then keeps the payload's bytes where it can.
    void intake(feed::eventMsg& e, bool recycled);

    // The filter text the remembered matches answer for, and the number it
    // was given: a new one, unique in the process, whenever filtered() meets
    // a text other than the last. So a number always stands for one text,
    // and a record copied from another model can never bring an answer for
    // another text. Held apart, made at the first text filter: the record
    // is moved through Update at every message.
    struct MatchedFilter {
        std::string text;
        std::uint64_t number = 0;
    };
    mutable std::unique_ptr<MatchedFilter> matched_;
};

}  // namespace tarnel::monitor
