#include "feed/channels.hpp"

#include "lib/text/utf8.hpp"

namespace tarnel::feed {

ChannelSet parseChannelList(std::string_view list) {
    ChannelSet set;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view name = text::trimSpace(list.substr(0, comma));
        if (!name.empty()) set[std::string(name)] = true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return set;
}

std::vector<std::string_view> subscriptionList(const ChannelSet& channels) {
    std::vector<std::string_view> names;
    for (const std::string_view name : knownChannels) {
        const auto it = channels.find(name);
        if (it != channels.end() && it->second) names.push_back(name);
    }
    return names;
}

std::string subscriptionURL(std::string_view base, const std::vector<std::string_view>& names) {
    std::string url(base);
    url += "?channels=";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) url += ',';
        url += names[i];
    }
    return url;
}

}  // namespace tarnel::feed
