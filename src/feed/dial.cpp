/*
 * Builds the handshake options from the program's User-Agent and a compression choice, and opens
 * feed connections within a handshake deadline, capping each message's size.
 */
#include "feed/dial.hpp"

#include "feed/channels.hpp"
#include "feed/version.hpp"

namespace tarnel::feed {

ws::DialOptions connectionOptions(bool compress) { return ws::DialOptions{userAgent(), compress}; }

const ws::DialOptions& dialOptions() {
    // Built on first call and kept; this one always offers compression.
    static const ws::DialOptions options = connectionOptions(true);
    return options;
}

ws::DialResult dial(const std::shared_ptr<context::Context>& within, std::string_view base,
                    const std::vector<std::string_view>& names, const ws::DialOptions& options) {
    using context::Context;
    const auto handshake = Context::withDeadline(within, Context::Clock::now() + handshakeTimeout);
    ws::DialResult dialed = ws::dial(*handshake, subscriptionURL(base, names), options);
    // Releases the deadline once the dial returns, so it never bounds reads on the open
    // connection.
    handshake->cancel();
    // Only a successful dial has a conn to limit.
    if (dialed.conn) dialed.conn->setReadLimit(messageLimit);
    return dialed;
}

}  // namespace tarnel::feed
