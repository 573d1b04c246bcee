#include "feed/event.hpp"

#include <utility>

#include "lib/json/record.hpp"

namespace tarnel::feed {

bool decodeEventView(std::string_view message, eventView& e) {
    e.Channel.clear();
    e.Type.clear();
    e.Data.clear();
    json::Record record;
    record.field("channel", e.Channel).field("type", e.Type).field("data", e.Data);
    return record.decode(message) == json::Status::ok;
}

std::optional<event> decodeEvent(std::string_view message) {
    eventView view;
    if (!decodeEventView(message, view)) return std::nullopt;
    return event{std::move(view.Channel), std::move(view.Type), std::string(view.Data.bytes())};
}

}  // namespace tarnel::feed
