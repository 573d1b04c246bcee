// The road every event takes in raw mode (envelope, snapshot memory, line),
// over the simulated feed: once the buffers it keeps have seen the widest
// event, it takes nothing from the heap. The swap pair memory's own storage
// is set aside by giving it no room.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "feed/event.hpp"
#include "play.hpp"
#include "render/road.hpp"
#include "support/allocations.hpp"

namespace tarnel::sim::network {
namespace {

TEST(RawRoad, OnceWarmAnEventAllocatesNothing) {
    const testing::Played played = testing::play(20261215, 4000);
    const auto now = std::chrono::sys_days{std::chrono::December / 15 / 2026} + std::chrono::hours(12);
    render::Road road(0);
    feed::event e;
    std::size_t lines = 0;
    const auto pass = [&](style::Profile profile) {
        for (const testing::Step& step : played.steps) {
            if (!feed::decodeEvent(step.envelope, e) || e.Type.view == "heartbeat") continue;
            bool noisy = false;
            road.line(e.Channel.view, e.Type.view, e.Data, now, profile, noisy, '\n');
            ++lines;
        }
    };
    for (const auto profile : {style::Profile::none, style::Profile::ansi256}) {
        pass(profile);  // the buffers grow to the widest event
        const std::size_t before = tarnel::testing::allocationCount();
        lines = 0;
        pass(profile);
        EXPECT_EQ(tarnel::testing::allocationCount() - before, 0u) << "over " << lines << " lines";
        EXPECT_GT(lines, 3000u);
    }
}

}  // namespace
}  // namespace tarnel::sim::network
