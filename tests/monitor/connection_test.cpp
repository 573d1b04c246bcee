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
    // clang-format off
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
    // clang-format on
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
    m.currentConnect = 7;
    const tui::Msg reconnect = step(m, feed::disconnectedMsg{7}).run(wallNow);
    const auto* r = std::any_cast<feed::reconnectMsg>(&reconnect);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->connection, 7) << "the wait carries the number of the loss it answers";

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
    step(m, feed::disconnectedMsg{1});
    EXPECT_EQ(m.currentConnect, 1) << "a wait is no connect";
    EXPECT_EQ(step(m, feed::reconnectMsg{1}).kind(), Kind::task);
    EXPECT_EQ(m.currentConnect, 2);
    step(m, key("p"));
    step(m, feed::errMsg{"dial tcp: connection refused"});
    EXPECT_EQ(m.currentConnect, 2);
}

// Only the newest connect's loss starts a wait, and only the wait after that
// loss reconnects: news of a connection that a newer connect has replaced
// changes nothing at all.
TEST(Connection, OnlyTheCurrentConnectsLossAndWaitCount) {
    const auto later = steadyNow + seconds(30);
    struct Case {
        const char* name;
        bool connectedBefore;
        std::optional<std::string> errBefore;
        tui::Msg msg;
        bool connected;
        std::optional<std::string> err;
        Kind cmd;
        feed::ConnectId currentAfter;
    };
    // The record's current connect is number 4 in every row.
    // clang-format off
    const Case cases[] = {
        {"the current connection's loss waits to reconnect", true, std::nullopt, feed::disconnectedMsg{4}, false,
         "disconnected, reconnecting...", Kind::timer, 4},
        {"a replaced connection's loss leaves the current one up", true, std::nullopt, feed::disconnectedMsg{3},
         true, std::nullopt, Kind::none, 4},
        {"a replaced connection's loss leaves a dial error shown", false, "dial tcp: connection refused",
         feed::disconnectedMsg{0}, false, "dial tcp: connection refused", Kind::none, 4},
        {"the wait after the current loss reconnects", false, "disconnected, reconnecting...",
         feed::reconnectMsg{4}, false, std::nullopt, Kind::task, 5},
        {"a wait that a newer connect overtook keeps the error and connects nothing", false,
         "disconnected, reconnecting...", feed::reconnectMsg{3}, false, "disconnected, reconnecting...", Kind::none,
         4},
        {"a stale wait leaves a live connection alone", true, std::nullopt, feed::reconnectMsg{1}, true,
         std::nullopt, Kind::none, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model m = makeModel();
        m.currentConnect = 4;
        m.connected = c.connectedBefore;
        m.err = c.errBefore;
        m.connectedAt = later;
        const tui::Cmd cmd = step(m, c.msg);
        EXPECT_EQ(m.connected, c.connected);
        EXPECT_EQ(m.err, c.err);
        EXPECT_EQ(cmd.kind(), c.cmd);
        if (c.cmd == Kind::timer) {
            EXPECT_EQ(cmd.delay(), seconds(2));
        }
        EXPECT_EQ(m.currentConnect, c.currentAfter);
        EXPECT_EQ(m.connectedAt, later);
    }
}

// The key z during the two-second wait connects at once; the wait, when it
// ends, is old news and opens nothing more. The new connection's own loss
// starts the next wait.
TEST(Connection, ZDuringTheWaitLeavesTheWaitNothingToDo) {
    model m = makeModel();
    step(m, feed::connectedMsg{});
    const tui::Cmd wait = step(m, feed::disconnectedMsg{0});
    ASSERT_EQ(wait.kind(), Kind::timer);
    EXPECT_EQ(step(m, key("z")).kind(), Kind::task);
    EXPECT_FALSE(m.compress);
    EXPECT_FALSE(m.connected);
    EXPECT_EQ(m.err, "disconnected, reconnecting...") << "z leaves both until its connect reports";

    EXPECT_EQ(step(m, wait.run(wallNow)).kind(), Kind::none);
    EXPECT_EQ(m.err, "disconnected, reconnecting...");
    EXPECT_EQ(m.currentConnect, 1);

    step(m, feed::connectedMsg{});
    EXPECT_TRUE(m.connected);
    const tui::Cmd next = step(m, feed::disconnectedMsg{1});
    ASSERT_EQ(next.kind(), Kind::timer);
    EXPECT_EQ(step(m, next.run(wallNow)).kind(), Kind::task);
    EXPECT_FALSE(m.err);
    EXPECT_EQ(m.currentConnect, 2);
}

// A feed that drops every connection at once: the connection z replaces is
// often lost before z's connect cancels it. That loss is no reason to wait;
// the loss of z's own connection is.
TEST(Connection, ZThenTheOldReadersLoss) {
    model m = makeModel();
    step(m, feed::connectedMsg{});
    step(m, key("z"));
    EXPECT_EQ(step(m, feed::disconnectedMsg{0}).kind(), Kind::none);
    EXPECT_TRUE(m.connected);
    EXPECT_FALSE(m.err);

    // Pressed a hundred times more, with every replaced connection lost on its
    // own as well: one wait, for the newest.
    int waits = 0;
    for (int i = 0; i < 100; ++i) {
        step(m, key("z"));
        if (step(m, feed::disconnectedMsg{m.currentConnect - 1})) ++waits;
    }
    EXPECT_EQ(waits, 0);
    const tui::Cmd wait = step(m, feed::disconnectedMsg{m.currentConnect});
    ASSERT_EQ(wait.kind(), Kind::timer);
    EXPECT_FALSE(m.connected);
    EXPECT_EQ(step(m, wait.run(wallNow)).kind(), Kind::task);
    EXPECT_EQ(m.currentConnect, 102);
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
    EXPECT_TRUE(m.road.swapPairs.get("AAA"));
}

}  // namespace
}  // namespace tarnel::monitor
