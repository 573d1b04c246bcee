#pragma once
// A feed relayed as it arrives: every envelope the upstream sends goes to
// every client open at the time, on the server's Asio thread. A client that
// comes later gets what comes after; nothing is kept for it.

#include <list>
#include <memory>
#include <string_view>

namespace tarnel::sim::server {

class Session;

class Live {
public:
    void join(const std::weak_ptr<Session>& session);
    // Hands the envelope to every client still there.
    void send(std::string_view envelope);

private:
    std::list<std::weak_ptr<Session>> sessions_;
};

}  // namespace tarnel::sim::server
