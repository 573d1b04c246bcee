#pragma once
// How the program connects to the feed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/context/context.hpp"
#include "lib/ws/conn.hpp"

namespace tarnel::feed {

// One message may hold at most this much, counted after inflating.
inline constexpr std::int64_t messageLimit = 1 << 20;
// Bounds name resolution, connect, TLS and the upgrade, redirects included.
inline constexpr std::chrono::seconds handshakeTimeout{10};
inline constexpr int closeNormal = 1000;

// The User-Agent of the program and the compression offer given.
ws::DialOptions connectionOptions(bool compress);

// Raw mode's options: compression offered.
const ws::DialOptions& dialOptions();

// Both modes' dial: the subscription URL of `base` and the enabled channel
// names, opened with `options` within the handshake deadline (a context
// derived from `within`, released as soon as the dial returns: the deadline
// bounds only the handshake), and the connection's read limit set. A
// cancel of `within` fails a dial in progress at once.
ws::DialResult dial(const std::shared_ptr<context::Context>& within, std::string_view base,
                    const std::vector<std::string_view>& names, const ws::DialOptions& options);

}  // namespace tarnel::feed
