#pragma once
// How the program connects to the feed.

#include <chrono>
#include <cstdint>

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

}  // namespace tarnel::feed
