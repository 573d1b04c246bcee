#include "feed/event.hpp"

#include <utility>

#include "lib/json/record.hpp"

namespace tarnel::feed {

namespace {

// A string member's plain text, taken from the front of `rest`.
bool takePlain(std::string_view& rest, json::Text& text) {
    const std::size_t token = json::plainStringToken(rest);
    if (token == 0) return false;
    text.view = rest.substr(1, token - 2);
    text.plain = true;
    rest.remove_prefix(token);
    return true;
}

bool takeLiteral(std::string_view& rest, std::string_view literal) {
    if (!rest.starts_with(literal)) return false;
    rest.remove_prefix(literal.size());
    return true;
}

// The feed writes every envelope the same way: channel, type and payload in
// that order, names as they are, no white space between them, channel and
// type plain text. Such a message needs none of the general decoder's key
// matching: its payload is all that lies between "data": and the closing
// brace, and is scanned on its own. False when the message is laid out any
// other way (the general decoder then decides), with `e` to be reset.
bool decodeUsual(std::string_view message, event& e) {
    std::string_view rest = message;
    if (!takeLiteral(rest, R"({"channel":)") || !takePlain(rest, e.Channel) || !takeLiteral(rest, R"(,"type":)") ||
        !takePlain(rest, e.Type))
        return false;
    if (rest == "}") return true;  // no payload: a heartbeat may come so
    if (!takeLiteral(rest, R"(,"data":)") || !rest.ends_with('}')) return false;
    // When the payload is not exactly one value, the brace was not the
    // envelope's own end: a member follows the payload, or the message is
    // not JSON at all.
    return e.Data.scanMember(rest.substr(0, rest.size() - 1));
}

void reset(event& e) {
    e.Channel.view = {};
    e.Channel.plain = false;
    e.Type.view = {};
    e.Type.plain = false;
    e.Data.clear();
}

}  // namespace

bool decodeEvent(std::string_view message, event& e) {
    reset(e);
    if (decodeUsual(message, e)) return true;
    reset(e);
    json::Record record;
    record.field("channel", e.Channel).field("type", e.Type).field("data", e.Data);
    return record.decode(message) == json::Status::ok;
}

}  // namespace tarnel::feed
