#include "monitor/model.hpp"

namespace tarnel::monitor {

namespace {

// Room for the list before its first reallocations; it grows to maxEvents
// and stays there.
constexpr std::size_t initialRoom = 512;

}  // namespace

model::model(std::string url_, feed::ChannelSet channels_) : url(std::move(url_)), channels(std::move(channels_)) {
    events.reserve(initialRoom);
}

tui::Cmd model::Init() const {
    return tui::Cmd::batch({feed::connect(url, channels, compress, currentConnect), feed::tick()});
}

tui::Cmd model::connectAnew() { return feed::connect(url, channels, compress, ++currentConnect); }

}  // namespace tarnel::monitor
