#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/json/value.hpp"
#include "lib/text/trim.hpp"
#include "render/memo.hpp"

namespace tarnel::render {

namespace {

// Members by decoded name, in order of first appearance; a name given again
// keeps its place and takes the later value. A memo can hold a hundred
// thousand members, so a repeated name is found through a hash index, not by
// walking the ones before it.
std::vector<std::pair<std::string, json::Value>> membersOf(const json::Value& object) {
    std::vector<std::pair<std::string, json::Value>> members;
    std::unordered_map<std::string, std::size_t> index;
    json::Members it(object);
    std::string_view key;
    json::Value value;
    while (it.next(key, value)) {
        std::string name;
        json::decodeString(key, name);
        const auto [at, added] = index.try_emplace(name, members.size());
        if (added) {
            members.emplace_back(std::move(name), value);
        } else {
            members[at->second].second = value;
        }
    }
    return members;
}

// The first member's decoded name and its value, the later one where the
// name is given again. Only that member is summarised, so the others are
// only compared with it.
bool firstMember(const json::Value& object, std::string& name, json::Value& value) {
    json::Members it(object);
    std::string_view key;
    json::Value v;
    if (!it.next(key, v)) return false;
    json::decodeString(key, name);
    value = v;
    std::string storage;
    while (it.next(key, v)) {
        if (json::decodeStringView(key, storage) == name) value = v;
    }
    return true;
}

}  // namespace

std::string compactJSON(std::string_view textIn) {
    const auto doc = json::parse(textIn);
    if (!doc || doc->kind != json::Kind::object) return std::string(textIn);
    std::string name;
    json::Value value;
    if (!firstMember(*doc, name, value)) return std::string(textIn);

    std::string out = name;
    if (value.kind == json::Kind::object) {
        const auto inner = membersOf(value);
        if (!inner.empty()) {
            out += "  ";
            for (std::size_t i = 0; i < inner.size(); ++i) {
                if (i > 0) out += ' ';
                out += inner[i].first;
                out += '=';
                out += text::trimByte(inner[i].second.raw, '"');
            }
        }
    }
    // Decoded names may hold controls: text in, text out, scrubbed where it
    // is shown, after it is cut.
    return out;
}

}  // namespace tarnel::render
