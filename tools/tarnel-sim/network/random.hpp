#pragma once
// The network's one source of chance: xoshiro256** seeded through splitmix64.
// Small, fast, and the same sequence for a seed on every build, which the
// standard library's distributions do not promise.

#include <cmath>
#include <cstdint>

namespace tarnel::sim::network {

class Rng {
public:
    explicit Rng(std::uint64_t seed) {
        for (std::uint64_t& s : s_) {
            seed += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, n) for n > 0, by multiplying instead of dividing; the
    // bias is below one part in 2^40 for any n used here.
    std::uint64_t below(std::uint64_t n) {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }

    // Uniform in [lo, hi], both ends included.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Spread evenly over orders of magnitude between lo and hi (both > 0).
    double logUniform(double lo, double hi) { return lo * std::exp(std::log(hi / lo) * unit()); }
    bool chance(double p) { return unit() < p; }

    // Waiting time of an event that comes `mean` apart on average.
    double exponential(double mean) { return -std::log1p(-unit()) * mean; }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t s_[4];
};

}  // namespace tarnel::sim::network
