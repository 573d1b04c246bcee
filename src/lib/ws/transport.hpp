#pragma once
// A TCP or TLS byte stream whose every wait is bounded by a Context: its
// cancellation (from any thread) or its deadline closes the socket at once
// and fails the pending step. Used by one thread at a time. Its asio
// machinery lives in transport.cpp alone: what includes this header does
// not compile asio.

#include <memory>
#include <string>

#include "lib/context/context.hpp"
#include "lib/ws/stream.hpp"

namespace tarnel::ws {

using context::Context;

class Transport : public Stream {
public:
    // TCP keepalive on every connection: seconds of silence before the first
    // probe, seconds between probes, and unanswered probes that end it.
    static constexpr int keepAliveIdle = 15;
    static constexpr int keepAliveInterval = 15;
    static constexpr int keepAliveProbes = 9;

    // One not open yet.
    static std::unique_ptr<Transport> make();

    // Resolves hostname, connects, and for TLS shakes hands with peer and
    // host-name verification (an IP address is checked as an address). The
    // error names the step: "connect to host:port: Connection refused".
    virtual bool open(Context& ctx, const std::string& hostname, const std::string& port, bool tls,
                      std::string& error) = 0;

    // write: writes all bytes, `limit` an extra time bound besides ctx (either
    // may be absent); a failed write leaves the transport closed. fill: reads
    // at least one byte into the free space after the buffered bytes; fails
    // with "EOF" at the end of the stream, and a failure closes it, except
    // one that `stop` caused: its cancellation (from any thread) cancels the
    // pending read and leaves the socket open.
};

}  // namespace tarnel::ws
