#pragma once
// Accepts clients and gives each its Session; on stop, closes every client
// with 1001 and lets the loop run dry.

#include <asio.hpp>

#include <list>
#include <memory>

#include "tarnel-sim/server/session.hpp"

namespace tarnel::sim::server {

class Server {
public:
    // Listens at once; the port is known after construction (port 0 picks one).
    Server(asio::io_context& io, const asio::ip::tcp::endpoint& at, Settings settings);

    asio::ip::tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

    void start();
    void stop();

private:
    void accept();

    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    RecordingCache recordings_;
    Settings settings_;
    std::list<std::weak_ptr<Session>> sessions_;
    bool stopped_ = false;
};

}  // namespace tarnel::sim::server
