#pragma once
// A live network played from a seed: swaps that are born, progress and
// complete, pools whose balances drift, chains whose gas rates move and that
// now and then halt, pending transactions, mimir settings and heartbeats, on a
// simulated clock where blocks come every six seconds. Every event comes out
// as one feed envelope. The same seed always gives the same events.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarnel::sim::network {

class Network {
public:
    explicit Network(std::uint64_t seed);
    ~Network();
    Network(Network&&) noexcept;
    Network& operator=(Network&&) noexcept;

    // The "swaps" "snapshot" envelope: every swap in flight at this moment.
    void snapshot(std::string& out) const;

    // Moves the clock on to the next event, writes that event's envelope into
    // out (replacing what it held) and returns the index of its channel in
    // feed::knownChannels.
    std::size_t next(std::string& out);

    // Simulated seconds since the start. The network's own pace is about 20
    // events a second; a server plays it faster or slower.
    double clock() const;

    // The block height now.
    std::int64_t height() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarnel::sim::network
