#include "feed/event.hpp"

#include "lib/json/record.hpp"

namespace tarnel::feed {

std::optional<event> decodeEvent(std::string_view message) {
    event e;
    json::Raw data;
    json::Record record;
    record.field("channel", e.Channel).field("type", e.Type).field("data", data);
    if (record.decode(message) != json::Status::ok) return std::nullopt;
    e.Data = std::move(data.bytes);
    return e;
}

}  // namespace tarnel::feed
