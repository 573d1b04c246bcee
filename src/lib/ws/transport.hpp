#pragma once
// A TCP or TLS byte stream whose every wait is bounded by a Context: its
// cancellation (from any thread) or its deadline closes the socket at once
// and fails the pending step. Used by one thread at a time.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "lib/context/context.hpp"
#include "lib/ws/stream.hpp"

namespace tarnel::ws {

using context::Context;

class Transport final : public Stream {
public:
    // TCP keepalive on every connection: seconds of silence before the first
    // probe, seconds between probes, and unanswered probes that end it.
    static constexpr int keepAliveIdle = 15;
    static constexpr int keepAliveInterval = 15;
    static constexpr int keepAliveProbes = 9;

    Transport();
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Resolves hostname, connects, and for TLS shakes hands with peer and
    // host-name verification (an IP address is checked as an address). The
    // error names the step: "connect to host:port: Connection refused".
    bool open(Context& ctx, const std::string& hostname, const std::string& port, bool tls,
              std::string& error);

    // Writes all bytes. limit is an extra time bound besides ctx (either may
    // be absent). A failed write leaves the transport closed.
    bool write(Context* ctx, std::optional<Clock::time_point> limit, const void* bytes, std::size_t n,
               std::string& error) override;

    // Reads at least one byte into the free space after the buffered bytes.
    // Fails with "EOF" at the end of the stream; a failure closes the
    // transport.
    bool fill(Context* ctx, std::optional<Clock::time_point> limit, std::string& error) override;

    bool isOpen() const override { return open_; }
    void close() override;

private:
    enum class Stop { none, context, limit };
    struct Done;
    struct Lookup;

    template <class Start>
    std::error_code await(Context* ctx, std::optional<Clock::time_point> limit, std::size_t* n, Start&& start);
    void abort(Stop why);
    bool tune(std::string& error);
    bool startTls(std::string& error);
    static void lookUp(std::shared_ptr<Lookup> lookup, Done done, asio::io_context& io, const std::string& hostname,
                       const std::string& port);
    bool resolve(Context& ctx, const std::string& hostname, const std::string& port,
                 std::vector<asio::ip::tcp::endpoint>& endpoints, std::string& error);
    std::string describe(const std::error_code& ec, Context* ctx) const;

    // Destroyed last: the objects below are bound to it.
    asio::io_context io_{1};
    std::unique_ptr<asio::ssl::context> tlsContext_;
    asio::ip::tcp::socket socket_;
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
    asio::steady_timer timer_;
    std::function<void()> abortLookup_;  // set while a name lookup is pending
    std::uint64_t op_ = 0;  // the step in progress; late wake-ups of earlier steps are ignored
    Stop stop_ = Stop::none;
    bool open_ = false;
};

}  // namespace tarnel::ws
