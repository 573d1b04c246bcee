/*
 * Holds weak references to the sessions that joined. send relays to each one still alive and
 * erases expired entries on the way, so a closed session is dropped at the next envelope.
 */
#include "tarnel-sim/server/live.hpp"

#include "tarnel-sim/server/session.hpp"

namespace tarnel::sim::server {

void Live::join(const std::weak_ptr<Session>& session) { sessions_.push_back(session); }

void Live::send(std::string_view envelope) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (auto session = it->lock()) {
            session->relay(envelope);
            ++it;
        } else {
            it = sessions_.erase(it);
        }
    }
}

}  // namespace tarnel::sim::server
