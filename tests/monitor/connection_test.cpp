// The connection cycle as Update sees it: what each message changes and
// which command comes back.

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>

#include "fixture.hpp"

namespace tarnel::monitor {
namespace {

using namespace testing;
using Kind = tui::Cmd::Kind;

TEST(Connection, StartsAsTheCommandLineSays) {
    model m = makeModel(" swaps , ,blocks");
    EXPECT_EQ(m.url, "ws://feed.test/tarnel");
    EXPECT_EQ(m.channels, (feed::ChannelSet{{"blocks", true}, {"swaps", true}}));
    EXPECT_TRUE(m.compress);
    EXPECT_TRUE(m.hideNoisyTx);
    EXPECT_FALSE(m.connected);
    EXPECT_FALSE(m.err);
    EXPECT_FALSE(m.focused);
    EXPECT_FALSE(m.prevChannels);
    EXPECT_GE(m.events.capacity(), 512u);
}

TEST(Connection, InitConnectsAndStartsTheTickTogether) {
    const model m = makeModel();
    const tui::Cmd init = m.Init();
    ASSERT_EQ(init.kind(), Kind::batch);
    ASSERT_EQ(init.commands().size(), 2u);
    EXPECT_EQ(init.commands()[0].kind(), Kind::task);
    EXPECT_EQ(init.commands()[1].kind(), Kind::timer);
    EXPECT_EQ(init.commands()[1].delay(), seconds(1));
}

// A connect built from the record's channels: with no known channel enabled
// it gives up before dialling, so running it here is safe.
TEST(Connection, ConnectCommandsTakeTheRecordsChannels) {
    model m = makeModel("blocks");
    const tui::Cmd cmd = m.Init().commands()[0];
    const tui::Msg msg = cmd.run();
    const auto* failed = std::any_cast<feed::errMsg>(&msg);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, "no channels selected");

    const tui::Cmd again = step(m, feed::reconnectMsg{});
    const tui::Msg second = again.run();
    ASSERT_TRUE(std::any_cast<feed::errMsg>(&second));
}

TEST(Connection, EachMessageChangesItsFields) {
    const auto later = steadyNow + seconds(30);
    struct Case {
        const char* name;
        bool connectedBefore;
        std::optional<std::string> errBefore;
        tui::Msg msg;
        bool connected;
        std::optional<std::string> err;
        Kind cmd;
        milliseconds delay;
    };
    const Case cases[] = {
        {"a failed dial is shown and leaves the connection flag", true, std::nullopt,
         feed::errMsg{"dial tcp: connection refused"}, true, "dial tcp: connection refused", Kind::none, {}},
        {"a new error replaces the old one", false, "disconnected, reconnecting...",
         feed::errMsg{"no channels selected"}, false, "no channels selected", Kind::none, {}},
        {"a connection coming up keeps the error shown", false, "dial tcp: timeout", feed::connectedMsg{}, true,
         "dial tcp: timeout", Kind::none, {}},
        {"a lost connection waits two seconds to reconnect", true, std::nullopt, feed::disconnectedMsg{}, false,
         "disconnected, reconnecting...", Kind::timer, seconds(2)},
        {"the reconnect clears the error and connects", false, "disconnected, reconnecting...",
         feed::reconnectMsg{}, false, std::nullopt, Kind::task, {}},
        {"a tick arms the next tick", true, "x", feed::tickMsg{wallNow}, true, "x", Kind::timer, seconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.connected = c.connectedBefore;
        m.err = c.errBefore;
        m.connectedAt = later;
        const tui::Cmd cmd = step(m, c.msg);
        EXPECT_EQ(m.connected, c.connected);
        EXPECT_EQ(m.err, c.err);
        EXPECT_EQ(cmd.kind(), c.cmd);
        if (c.cmd == Kind::timer) {
            EXPECT_EQ(cmd.delay(), c.delay);
        }
        const bool cameUp = c.msg.type() == typeid(feed::connectedMsg);
        EXPECT_EQ(m.connectedAt, cameUp ? steadyNow : later);
    }
}

TEST(Connection, TimersDeliverTheirMessages) {
    model m = makeModel();
    const tui::Msg reconnect = step(m, feed::disconnectedMsg{}).run(wallNow);
    EXPECT_TRUE(std::any_cast<feed::reconnectMsg>(&reconnect));

    const auto firedAt = wallNow + seconds(1);
    const tui::Msg tick = step(m, feed::tickMsg{wallNow}).run(firedAt);
    const auto* t = std::any_cast<feed::tickMsg>(&tick);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at, firedAt);
}

// Init's connect is number 0; every connect built after it, by z or by a
// reconnect, is one past the last and the current one from then on.
TEST(Connection, EveryConnectBuiltIsTheNextNumber) {
    model m = makeModel();
    EXPECT_EQ(m.currentConnect, 0);
    m.Init();
    EXPECT_EQ(m.currentConnect, 0);
    EXPECT_EQ(step(m, key("z")).kind(), Kind::task);
    EXPECT_EQ(m.currentConnect, 1);
    step(m, feed::disconnectedMsg{});
    EXPECT_EQ(m.currentConnect, 1) << "a wait is no connect";
    EXPECT_EQ(step(m, feed::reconnectMsg{}).kind(), Kind::task);
    EXPECT_EQ(m.currentConnect, 2);
    step(m, key("p"));
    step(m, feed::errMsg{"dial tcp: connection refused"});
    EXPECT_EQ(m.currentConnect, 2);
}

TEST(Connection, ReconnectingKeepsEventsCountsAndPairs) {
    model m = makeModel();
    step(m, ev("swaps", "new", R"({"tx_id":"AAA","source_asset":"BTC.BTC","target_asset":"ETH.ETH","last_height":9})"));
    step(m, feed::connectedMsg{});
    step(m, feed::disconnectedMsg{});
    step(m, feed::reconnectMsg{});
    EXPECT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.total, 1);
    EXPECT_EQ(m.lastHeight, 9);
    EXPECT_TRUE(m.swapPairs.get("AAA"));
}

}  // namespace
}  // namespace tarnel::monitor
