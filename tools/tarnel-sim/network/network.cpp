/*
 * Drives all the books from one seeded Rng on a simulated clock. Each next call either emits a
 * heartbeat, or moves the clock to the next exponentially spaced event and lets one book write it,
 * chosen by fixed shares. Every 10 simulated seconds a heartbeat round interrupts and sends one
 * channel per call until all known channels have beaten. The pending event waits meanwhile.
 */
#include "tarnel-sim/network/network.hpp"

#include <string_view>

#include "tarnel-sim/network/append.hpp"
#include "tarnel-sim/network/inbound.hpp"
#include "tarnel-sim/network/mempool.hpp"
#include "tarnel-sim/network/mimir.hpp"
#include "tarnel-sim/network/pools.hpp"
#include "tarnel-sim/network/random.hpp"
#include "tarnel-sim/network/swaps.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

constexpr double meanGap = 0.05;  // seconds between events, on average
constexpr double blockSeconds = 6;
constexpr double heartbeatSeconds = 10;

// Out of 100 events that are not heartbeats.
constexpr unsigned swapsShare = 35, mempoolShare = 30, poolsShare = 15, inboundShare = 10;

}  // namespace

struct Network::State {
    // Members are built in declaration order, rng first. Every book draws from rng while being
    // built, so reordering the members changes what a seed produces.
    explicit State(std::uint64_t seed)
        : rng(seed),
          startHeight(19'000'000 + static_cast<std::int64_t>(rng.below(1'000'000))),
          swaps(rng),
          pools(rng),
          chains(rng),
          mimir(rng),
          mempool(rng) {
        // The first event time is drawn only after all the books have taken their draws.
        nextEvent = rng.exponential(meanGap);
    }

    // Counts whole blocks since the start: at clock 61 s, 61 / 6 truncates to 10, giving
    // startHeight + 10.
    std::int64_t height() const { return startHeight + static_cast<std::int64_t>(clock / blockSeconds); }

    Rng rng;
    double clock = 0;
    double nextEvent;
    double nextHeartbeat = heartbeatSeconds;
    std::size_t heartbeatsDue = 0;  // channels still to beat at this heartbeat
    std::int64_t startHeight;
    SwapBook swaps;
    PoolBook pools;
    ChainBook chains;
    MimirBook mimir;
    MempoolTxs mempool;
};

Network::Network(std::uint64_t seed) : state_(std::make_unique<State>(seed)) {}
Network::~Network() = default;
Network::Network(Network&&) noexcept = default;
Network& Network::operator=(Network&&) noexcept = default;

void Network::snapshot(std::string& out) const { state_->swaps.snapshot(out, state_->height()); }

std::size_t Network::next(std::string& out) {
    State& s = *state_;
    // A new heartbeat round starts only once the previous round is finished and the next event
    // would not come before it.
    if (s.heartbeatsDue == 0 && s.nextEvent >= s.nextHeartbeat) {
        s.clock = s.nextHeartbeat;
        s.nextHeartbeat += heartbeatSeconds;
        s.heartbeatsDue = feed::knownChannels.size();
    }
    if (s.heartbeatsDue != 0) {
        // Counts down from the number of channels, so channels go out in order 0, 1, 2 and so on
        // across successive calls.
        const std::size_t channel = feed::knownChannels.size() - s.heartbeatsDue--;
        beginEnvelope(out, channel, "heartbeat"sv);
        out += R"({"last_height":)"sv;
        appendInt(out, s.height());
        out += '}';
        endEnvelope(out);
        return channel;
    }

    s.clock = s.nextEvent;
    s.nextEvent += s.rng.exponential(meanGap);
    const std::int64_t height = s.height();
    // Shares of 35, 30, 15 and 10 leave 10 of every 100 for mimir. Pick 72 becomes 37 after swaps,
    // is not below 30, becomes 7, and 7 is below 15, so pools.
    unsigned pick = static_cast<unsigned>(s.rng.below(100));
    if (pick < swapsShare) {
        s.swaps.next(out, s.rng, height);
        return swapsChannel;
    }
    pick -= swapsShare;
    if (pick < mempoolShare) {
        s.mempool.next(out, s.rng, height, s.clock, s.chains);
        return mempoolChannel;
    }
    pick -= mempoolShare;
    if (pick < poolsShare) {
        s.pools.next(out, s.rng);
        return poolsChannel;
    }
    pick -= poolsShare;
    if (pick < inboundShare) {
        s.chains.next(out, s.rng);
        return inboundChannel;
    }
    s.mimir.next(out, s.rng, height);
    return mimirChannel;
}

double Network::clock() const { return state_->clock; }
std::int64_t Network::height() const { return state_->height(); }

}  // namespace tarnel::sim::network
