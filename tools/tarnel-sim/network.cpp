/*
 * A Network whose snapshot is always a fixed swaps snapshot with an empty list, and whose next
 * call always gives one pools heartbeat and returns 1, while clock and height stay at zero.
 */
#include "tarnel-sim/network.hpp"

namespace tarnel::sim {

struct Network::State {
    double clock = 0;
    std::int64_t height = 0;
};

Network::Network(std::uint64_t) : state_(std::make_unique<State>()) {}
Network::~Network() = default;
Network::Network(Network&&) noexcept = default;
Network& Network::operator=(Network&&) noexcept = default;

void Network::snapshot(std::string& out) const { out = R"({"channel":"swaps","type":"snapshot","data":[]})"; }

std::size_t Network::next(std::string& out) {
    out = R"({"channel":"pools","type":"heartbeat","data":null})";
    return 1;
}

double Network::clock() const { return state_->clock; }
std::int64_t Network::height() const { return state_->height; }

}  // namespace tarnel::sim
