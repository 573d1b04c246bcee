#include "feed/event.hpp"

#include <utility>

#include "lib/json/record.hpp"

namespace tarnel::feed {

bool decodeEventView(std::string_view message, eventView& e) {
    e.Channel.view = {};
    e.Type.view = {};
    e.Data.clear();
    json::Record record;
    record.field("channel", e.Channel).field("type", e.Type).field("data", e.Data);
    return record.decode(message) == json::Status::ok;
}

std::optional<event> decodeEvent(std::string_view message) {
    eventView view;
    if (!decodeEventView(message, view)) return std::nullopt;
    return event{std::string(view.Channel.view), std::string(view.Type.view), std::string(view.Data.bytes())};
}

}  // namespace tarnel::feed
