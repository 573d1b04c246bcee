#include "feed/event.hpp"

#include <utility>

#include "lib/json/record.hpp"

namespace tarnel::feed {

std::optional<eventView> decodeEventView(std::string_view message) {
    eventView e;
    json::Record record;
    record.field("channel", e.Channel).field("type", e.Type).field("data", e.Data);
    if (record.decode(message) != json::Status::ok) return std::nullopt;
    return e;
}

std::optional<event> decodeEvent(std::string_view message) {
    auto view = decodeEventView(message);
    if (!view) return std::nullopt;
    return event{std::move(view->Channel), std::move(view->Type), std::string(view->Data.raw)};
}

}  // namespace tarnel::feed
