#include <string>
#include <utility>
#include <vector>

#include "lib/json/value.hpp"
#include "lib/text/utf8.hpp"
#include "lib/text/controls.hpp"
#include "render/memo.hpp"

namespace tarnel::render {

namespace {

// Members by decoded name, in order of first appearance; a name given again
// keeps its place and takes the later value.
std::vector<std::pair<std::string, json::Value>> membersOf(const json::Value& object) {
    std::vector<std::pair<std::string, json::Value>> members;
    json::Members it(object);
    std::string_view key;
    json::Value value;
    while (it.next(key, value)) {
        std::string name = json::decodeString(key);
        bool seen = false;
        for (auto& m : members) {
            if (m.first == name) {
                m.second = value;
                seen = true;
                break;
            }
        }
        if (!seen) members.emplace_back(std::move(name), value);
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
