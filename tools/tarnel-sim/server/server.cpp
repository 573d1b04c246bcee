/*
 * Listens on one endpoint and starts a Session for each accepted socket, all sharing one
 * RecordingCache that the server owns. stop closes the acceptor and asks each live session to go
 * away.
 */
#include "tarnel-sim/server/server.hpp"

namespace tarnel::sim::server {

Server::Server(asio::io_context& io, const asio::ip::tcp::endpoint& at, Settings settings)
    : acceptor_(io), retry_(io), recordings_(settings.keepBytes), settings_(std::move(settings)) {
    settings_.recordings = &recordings_;
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen();
}

void Server::start() { accept(); }

void Server::accept() {
    acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
        // After stop, closing the acceptor makes the pending accept complete, and this check ends
        // the loop instead of retrying or accepting again.
        if (stopped_) return;
        if (ec) {
            // Out of descriptors and the like: try again shortly rather than spin.
            if (settings_.log) settings_.log("accept: " + ec.message());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](std::error_code e) {
                if (!e) accept();
            });
            return;
        }
        auto session = std::make_shared<Session>(std::move(socket), settings_);
        // Expired sessions are pruned on each accept so the list does not keep growing with
        // clients that are long gone.
        sessions_.remove_if([](const std::weak_ptr<Session>& s) { return s.expired(); });
        sessions_.push_back(session);
        session->start();
        accept();
    });
}

void Server::stop() {
    stopped_ = true;
    std::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    for (auto& weak : sessions_) {
        if (auto session = weak.lock()) session->goAway();
    }
}

}  // namespace tarnel::sim::server
