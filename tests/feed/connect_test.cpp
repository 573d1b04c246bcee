#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feed/batch.hpp"
#include "feed/connect.hpp"
#include "lib/ws/server_process.hpp"

namespace tarnel::feed {
namespace {

using ws::testing::ServerProcess;

// Numbers for connects as the monitor hands them out: each one past the last,
// in whatever order the tests run.
ConnectId nextConnect() {
    static ConnectId next = 0;
    return next++;
}

// What the loop was told, by kind, until the connection was lost or the
// dial failed. A loss names the connect it belongs to.
// The payloads of the events, in the order the loop took them in, go to
// `payloads` when it is given.
std::vector<std::string> playConnection(const std::string& url, std::vector<std::string>* payloads = nullptr) {
    auto seen = std::make_shared<std::vector<std::string>>();
    const ConnectId id = nextConnect();
    tui::Model model{
        [url, id] { return connect(url, parseChannelList("swaps"), true, id); },
        [seen, id, payloads](tui::Msg msg) {
            if (std::any_cast<connectedMsg>(&msg)) seen->push_back("connected");
            if (const auto* e = std::any_cast<eventMsg>(&msg)) seen->push_back("event " + e->channel);
            if (const auto* batch = std::any_cast<eventBatchMsg>(&msg)) {
                for (const eventMsg& e : batch->events()) seen->push_back("event " + e.channel);
                if (payloads) {
                    for (const eventMsg& e : batch->events()) payloads->push_back(e.data);
                }
            }
            const auto* failed = std::any_cast<errMsg>(&msg);
            if (failed) seen->push_back("error " + failed->err);
            const auto* lost = std::any_cast<disconnectedMsg>(&msg);
            if (lost) seen->push_back(lost->connection == id ? "disconnected" : "disconnected from another");
            // A failed dial ends the play as well: nothing more would come.
            if (failed || lost) return tui::Cmd::quit();
            return tui::Cmd();
        },
        [] { return std::string(); },
    };
    const int screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
        tui::Program program(std::move(model), tui::Options{.input = -1, .output = screen});
        uiProgram = &program;
        EXPECT_EQ(program.Run(), "");
        cancelConn();
        uiProgram = nullptr;
    }
    close(screen);
    return *seen;
}

// A server that sends its events and closes at once races the command that
// dialled it: the loop must still hear of the connection first, then every
// event, then the loss, or the header shows a connection that is gone.
// On one processor the reader, once started, tends to run before the command
// that started it has returned, which is when the race shows.
TEST(Connect, TheLoopHearsOfTheConnectionBeforeItsEventsAndItsLoss) {
    ServerProcess server("feed_server");
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::vector<std::string> want = {"connected", "event swaps", "event swaps", "disconnected"};
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(playConnection(server.url("/stream?count=2&then=close")), want);
    }
    sched_setaffinity(0, sizeof all, &all);
}

// A server that sends a burst: the reader hands on the events that came
// together in batches, and the loop takes in every one, in the order sent,
// before it hears of the loss.
TEST(Connect, ABurstReachesTheLoopWholeAndInOrder) {
    ServerProcess server("feed_server");
    constexpr int count = 299;  // message(i) of the server carries i % 300 letters
    std::vector<std::string> payloads;
    const auto seen = playConnection(server.url("/stream?count=" + std::to_string(count) + "&then=close"), &payloads);
    ASSERT_EQ(seen.size(), count + 2u);
    EXPECT_EQ(seen.front(), "connected");
    EXPECT_EQ(seen.back(), "disconnected");
    ASSERT_EQ(payloads.size(), std::size_t{count});
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(payloads[i], "\"" + std::string(i, "abcdefghij"[i % 10]) + "\"") << "event " << i;
    }
}

// Each connect runs on a task of its own, and the task of an older connect
// may start after a newer one's. It then gives way: it neither cancels the
// newer connection nor goes on, so the one left is the one asked for last,
// the only one whose loss the monitor answers. (Were it to go on, its empty
// channel set would say so at once.)
TEST(Connect, AnOlderConnectThatStartsLateGivesWay) {
    ServerProcess server("feed_server");
    const ConnectId older = nextConnect();
    const ConnectId newer = nextConnect();
    const tui::Msg up = connect(server.url("/silent"), parseChannelList("swaps"), true, newer).run();
    EXPECT_FALSE(up.has_value()) << "the reader says it is connected";
    const tui::Msg late = connect(server.url("/silent"), parseChannelList("blocks"), true, older).run();
    EXPECT_FALSE(late.has_value());

    // The newer connection is still the current one: the cancel ends it.
    cancelConn();
    const auto closed = server.lineStartingWith("closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, "closed 1006 ");

    // A connect newer than both goes ahead.
    const tui::Msg next = connect(server.url("/silent"), parseChannelList("blocks"), true, nextConnect()).run();
    const auto* failed = std::any_cast<errMsg>(&next);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->err, noChannelsError);
}

}  // namespace
}  // namespace tarnel::feed
