/*
 * Turns a comma-separated list into a ChannelSet, then turns that set into the ordered names and
 * the URL a connect dials. subscriptionList walks knownChannels rather than the set, so unknown
 * names are dropped and the order is fixed: "mimir, swaps,bogus" yields swaps, mimir.
 */
#include "feed/channels.hpp"

#include "lib/text/trim.hpp"

namespace tarnel::feed {

ChannelSet parseChannelList(std::string_view list) {
    ChannelSet set;
    for (const std::string_view name : text::splitTrimmed(list, ',', text::trimSpace)) {
        if (!name.empty()) set[std::string(name)] = true;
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
