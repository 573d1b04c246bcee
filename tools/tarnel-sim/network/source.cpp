#include "tarnel-sim/network/source.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "feed/channels.hpp"
#include "feed/event.hpp"
#include "tarnel-sim/network/network.hpp"

namespace tarnel::sim::network {

namespace {

// The network's own pace: its clock runs one second per 20 events.
constexpr double networkPace = 20.0;

class Generated final : public Source {
public:
    Generated(std::uint64_t seed, ChannelMask channels) : network_(seed), channels_(channels) {}

    bool next(std::string& out, double& at) override {
        if (!snapshotSent_) {
            snapshotSent_ = true;
            if (channels_ & 1u) {
                network_.snapshot(out);
                at = 0;
                return true;
            }
        }
        if (channels_ == 0) return false;
        for (;;) {
            const std::size_t channel = network_.next(out);
            if (channels_ & (1u << channel)) {
                at = network_.clock() * networkPace;
                return true;
            }
        }
    }

private:
    Network network_;
    ChannelMask channels_;
    bool snapshotSent_ = false;
};

class Replay final : public Source {
public:
    Replay(std::ifstream file, ChannelMask channels) : file_(std::move(file)), channels_(channels) {}

    bool next(std::string& out, double& at) override {
        while (std::getline(file_, out)) {
            ++line_;
            if (!out.empty() && out.back() == '\r') out.pop_back();
            if (out.find_first_not_of(" \t") == std::string::npos) continue;
            if (!wanted(out)) continue;
            at = static_cast<double>(line_);
            return true;
        }
        return false;
    }

private:
    bool wanted(const std::string& line) {
        if (!feed::decodeEvent(line, envelope_)) return true;
        for (std::size_t i = 0; i < feed::knownChannels.size(); ++i) {
            if (feed::knownChannels[i] == envelope_.Channel.view) return (channels_ & (1u << i)) != 0;
        }
        return false;
    }

    std::ifstream file_;
    feed::event envelope_;
    ChannelMask channels_;
    std::uint64_t line_ = 0;
};

}  // namespace

std::unique_ptr<Source> generatedSource(std::uint64_t seed, ChannelMask channels) {
    return std::make_unique<Generated>(seed, channels);
}

std::unique_ptr<Source> replaySource(const std::string& path, ChannelMask channels, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<Replay>(std::move(file), channels);
}

}  // namespace tarnel::sim::network
