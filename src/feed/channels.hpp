#pragma once
// The feed's channels, the set a user picks from them, and the subscription
// URL built from that set.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::feed {

// Subscription, display and the digit keys always follow this order.
inline constexpr std::array<std::string_view, 5> knownChannels = {"swaps", "pools", "inbound", "mempool", "mimir"};

// Channel name to enabled flag; a name without an entry counts as disabled.
using ChannelSet = std::map<std::string, bool, std::less<>>;

// Every comma-separated name, trimmed, empty pieces skipped, enabled. Names
// are taken as written: no case folding, no check against knownChannels.
ChannelSet parseChannelList(std::string_view list);

// The enabled names of knownChannels, in that order.
std::vector<std::string_view> subscriptionList(const ChannelSet& channels);

// base + "?channels=" + names joined by ",". The base is used verbatim: a base
// that already has a query gets a second "?" all the same.
std::string subscriptionURL(std::string_view base, const std::vector<std::string_view>& names);

}  // namespace tarnel::feed
