#pragma once
// The road of one event from its envelope to its line, the same in raw mode
// and in the monitor: a swaps snapshot fills the swap pair memory, then the
// line is made. A road keeps what it needs from one event to the next: the
// memory of the swaps in flight, for the whole run, the room a line is made
// in, and the room a payload is scanned in when its caller has not scanned
// it. Once warm, an event takes nothing from the heap.
//
// One road per run, on one thread: the one that renders (the raw loop, or
// the monitor's update loop).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/json/scanned.hpp"
#include "lib/style/style.hpp"
#include "render/render.hpp"
#include "render/swap_pairs.hpp"

namespace tarnel::render {

class Road {
public:
    explicit Road(std::size_t pairs = SwapPairs::defaultCapacity) : swapPairs(pairs) {}

    // Swap tx id to pair text ("BTC -> USDC"), so that later events of a swap
    // that omit the assets still show the pair.
    SwapPairs swapPairs;

    // The payload scanned in the road's own room, for a caller that has its
    // bytes and no scan of them: valid until the next scan, and while the
    // bytes are.
    const json::Scanned& scan(std::string_view payload);

    // What an event that is not shown still does (the monitor, paused): a
    // swaps snapshot fills the memory, so that the swaps it lists show their
    // pairs later.
    void remember(std::string_view channel, std::string_view type, const json::Scanned& data) {
        if (channel == "swaps" && type == "snapshot") prefill(data);
    }

    // An event's display line, its snapshot remembered first, followed by
    // `end` unless that is NUL (raw mode's newline: the two go out in one
    // write): valid until the next line. Sets `noisy` when the event is
    // noise. Callers drop heartbeats before: they have no line. (Here, in
    // full: raw mode's loop is this and a write.)
    std::string_view line(std::string_view channel, std::string_view type, const json::Scanned& data,
                          std::chrono::system_clock::time_point now, style::Profile profile, bool& noisy,
                          char end = '\0') {
        remember(channel, type, data);
        lineRoom_.clear();
        noisy = appendLine(lineRoom_, channel, type, data, now, profile);
        if (end != '\0') lineRoom_.push_back(end);
        return lineRoom_;
    }

    // The same event as the record the monitor keeps: the line at its size,
    // the payload's bytes (which `data` scanned) moved in once the line is
    // made, since moving a short string moves its bytes.
    rendered render(std::string_view channel, std::string_view type, std::string&& payload, const json::Scanned& data,
                    std::chrono::system_clock::time_point now, style::Profile profile);

private:
    void prefill(const json::Scanned& data);
    // The line of an event at the clock reading `now`, in the given colour
    // profile, appended to `out`; reads and changes only the swap pair
    // memory. Whether the event is noise. (The layout: render.cpp.)
    bool appendLine(std::string& out, std::string_view channel, std::string_view type, const json::Scanned& data,
                    std::chrono::system_clock::time_point now, style::Profile profile);

    json::Scanned scanRoom_;
    std::string lineRoom_;
};

}  // namespace tarnel::render
