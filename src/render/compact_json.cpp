#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/json/value.hpp"
#include "lib/text/utf8.hpp"
#include "lib/text/controls.hpp"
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
        std::string name = json::decodeString(key);
        const auto [at, added] = index.try_emplace(name, members.size());
        if (added) {
            members.emplace_back(std::move(name), value);
        } else {
            members[at->second].second = value;
        }
    }
    return members;
}

}  // namespace

std::string compactJSON(std::string_view textIn) {
    const auto doc = json::parse(textIn);
    if (!doc || doc->kind != json::Kind::object) return std::string(textIn);
    const auto members = membersOf(*doc);
    if (members.empty()) return std::string(textIn);

    const auto& [name, value] = members.front();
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
    return text::sanitize(out);
}

}  // namespace tarnel::render
