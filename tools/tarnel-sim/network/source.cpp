/*
 * Implements the two sources behind generatedSource and replaySource. Generated owns a Network
 * built from the seed, offers the swaps snapshot once at the start when bit 0 of the mask is set,
 * then pulls envelopes from the network and throws away those on channels outside the mask. Replay
 * reads the file one line at a time. It takes time marks in to move its clock, and it passes the
 * other lines through a ChannelFilter. Both write into the caller's string and return false only
 * when nothing more will come.
 */
#include "tarnel-sim/network/source.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tarnel-sim/network/filter.hpp"
#include "tarnel-sim/network/network.hpp"
#include "tarnel-sim/network/time_mark.hpp"

namespace tarnel::sim::network {

namespace {

// The network's own pace: its clock runs one second per 20 events.
constexpr double networkPace = 20.0;

class Generated final : public Source {
public:
    Generated(std::uint64_t seed, ChannelMask channels) : network_(seed), channels_(channels) {}

    bool next(std::string& out, double& at) override {
        // The flag is set even when bit 0 is clear, so the snapshot is offered at most once and
        // never later in the stream.
        if (!snapshotSent_) {
            snapshotSent_ = true;
            if (channels_ & 1u) {
                network_.snapshot(out);
                at = 0;
                return true;
            }
        }
        // With an empty mask the loop below would never find a wanted envelope and would spin
        // forever.
        if (channels_ == 0) return false;
        for (;;) {
            // Unwanted envelopes are still generated and dropped, so the calls into the network do
            // not depend on the mask.
            const std::size_t channel = network_.next(out);
            if (channels_ & (1u << channel)) {
                // A network clock of 3.5 gives at = 70.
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
    Replay(std::ifstream file, ChannelMask channels) : file_(std::move(file)), filter_(channels) {}

    bool next(std::string& out, double& at) override {
        while (std::getline(file_, out)) {
            ++line_;
            if (!out.empty() && out.back() == '\r') out.pop_back();
            // Blank lines are skipped but still counted in line_, so in an unmarked file they
            // leave gaps in the timeline.
            if (out.find_first_not_of(" \t") == std::string::npos) continue;
            std::uint64_t ms = 0;
            if (readTimeMark(out, ms)) {
                // Recordings appended one after another each start again
                // from 0: the later one goes on where the earlier ended.
                if (ms < lastMark_) offsetMs_ += lastMark_ - ms;
                lastMark_ = ms;
                marked_ = true;
                continue;
            }
            // Marks never reach the filter, so no client is sent one.
            if (!filter_.wanted(out)) continue;
            // With marks, the recorded pace: a rate of networkPace plays the
            // feed as it came. Without, one line after another.
            at = marked_ ? static_cast<double>(offsetMs_ + lastMark_) / 1000.0 * networkPace
                         : static_cast<double>(line_);
            return true;
        }
        return false;
    }

private:
    std::ifstream file_;
    ChannelFilter filter_;
    std::uint64_t line_ = 0;
    bool marked_ = false;
    std::uint64_t lastMark_ = 0;
    std::uint64_t offsetMs_ = 0;
};

}  // namespace

std::unique_ptr<Source> generatedSource(std::uint64_t seed, ChannelMask channels) {
    return std::make_unique<Generated>(seed, channels);
}

std::unique_ptr<Source> replaySource(const std::string& path, ChannelMask channels, std::string& error) {
    // Binary mode keeps any carriage return, which next() strips itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<Replay>(std::move(file), channels);
}

}  // namespace tarnel::sim::network
