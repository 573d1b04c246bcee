#pragma once
// The channels a client asks for, as a set of bits.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::sim::network {

// A bit per channel of feed::knownChannels, swaps in bit 0.
using ChannelMask = std::uint8_t;
inline constexpr ChannelMask allChannels = 0x1F;

// The channels of a "channels" query value: known names, comma-separated;
// unknown names are passed over.
ChannelMask parseChannels(std::string_view list);
std::string describeChannels(ChannelMask mask);

}  // namespace tarnel::sim::network
