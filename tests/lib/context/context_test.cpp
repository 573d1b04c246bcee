#include "lib/context/context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarnel::context {
namespace {

using Clock = Context::Clock;
using namespace std::chrono_literals;

TEST(Context, BackgroundIsNeverDone) {
    auto root = Context::background();
    root->cancel();
    EXPECT_FALSE(root->done());
    EXPECT_EQ(root->error(), "");
    EXPECT_EQ(root->deadline(), std::nullopt);
    bool ran = false;
    root->onCancel([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(Context, CancelRunsEachCallbackOnce) {
    auto ctx = Context::withCancel(Context::background());
    int a = 0, b = 0, removed = 0;
    ctx->onCancel([&] { ++a; });
    auto id = ctx->onCancel([&] { ++removed; });
    ctx->onCancel([&] { ++b; });
    ctx->removeOnCancel(id);
    EXPECT_FALSE(ctx->done());
    EXPECT_EQ(ctx->error(), "");

    ctx->cancel();
    ctx->cancel();
    EXPECT_TRUE(ctx->done());
    EXPECT_EQ(ctx->error(), "context canceled");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(removed, 0);

    int late = 0;  // registered after the cancel: runs at once
    EXPECT_EQ(ctx->onCancel([&] { ++late; }), 0u);
    EXPECT_EQ(late, 1);
}

TEST(Context, CancellationFlowsDownNeverUp) {
    auto parent = Context::withCancel(Context::background());
    auto child = Context::withCancel(parent);
    auto grandchild = Context::withDeadline(child, Clock::now() + 1h);
    auto sibling = Context::withCancel(parent);

    sibling->cancel();
    EXPECT_FALSE(parent->done());
    EXPECT_FALSE(child->done());

    bool told = false;
    grandchild->onCancel([&] { told = true; });
    parent->cancel();
    EXPECT_TRUE(child->done());
    EXPECT_TRUE(grandchild->done());
    EXPECT_TRUE(told);
    EXPECT_EQ(grandchild->error(), "context canceled");

    auto late = Context::withCancel(parent);  // derived from a done context
    EXPECT_TRUE(late->done());
}

TEST(Context, Deadlines) {
    auto past = Context::withDeadline(Context::background(), Clock::now() - 1ms);
    EXPECT_TRUE(past->done());
    EXPECT_EQ(past->error(), "context deadline exceeded");
    past->cancel();  // cancelling after the deadline keeps the deadline's reason
    EXPECT_EQ(past->error(), "context deadline exceeded");

    const auto soon = Clock::now() + 1h;
    auto parent = Context::withDeadline(Context::background(), soon);
    auto later = Context::withDeadline(parent, soon + 1h);
    auto earlier = Context::withDeadline(parent, soon - 30min);
    auto plain = Context::withCancel(parent);
    EXPECT_EQ(later->deadline(), soon);
    EXPECT_EQ(earlier->deadline(), soon - 30min);
    EXPECT_EQ(plain->deadline(), soon);
    EXPECT_FALSE(plain->done());

    // A child of a context whose deadline passed is done for the same reason.
    auto expired = Context::withDeadline(Context::background(), Clock::now() - 1ms);
    auto child = Context::withCancel(expired);
    EXPECT_TRUE(child->done());
    EXPECT_EQ(child->error(), "context deadline exceeded");
    expired->cancel();
    EXPECT_EQ(child->error(), "context deadline exceeded");
}

// Once removeOnCancel returns, the callback has finished: its owner may free
// what it uses. The callback is made slow so a remove that does not wait
// would return while it still runs.
TEST(Context, RemoveWaitsForARunningCallback) {
    auto ctx = Context::withCancel(Context::background());
    std::atomic<bool> started{false}, finished{false};
    auto id = ctx->onCancel([&] {
        started = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    std::thread canceller([&] { ctx->cancel(); });
    while (!started) std::this_thread::yield();
    ctx->removeOnCancel(id);
    EXPECT_TRUE(finished);
    canceller.join();
}

// Many threads cancelling, deriving and dropping contexts at once; run under
// the sanitizers (and by hand under the thread sanitizer) this finds races.
TEST(Context, ConcurrentUse) {
    for (int round = 0; round < 50; ++round) {
        auto root = Context::withCancel(Context::background());
        std::atomic<int> fired{0};
        std::vector<std::thread> threads;
        std::vector<std::shared_ptr<Context>> kept(8);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                auto mine = Context::withCancel(root);
                kept[t] = mine;
                mine->onCancel([&] { ++fired; });
                for (int i = 0; i < 20; ++i) {
                    auto temp = Context::withDeadline(mine, Clock::now() + 1h);
                    auto id = temp->onCancel([&] {});
                    if (i % 3 == 0) temp->cancel();
                    temp->removeOnCancel(id);
                }
                if (t % 2 == 0) mine->cancel();
            });
        }
        threads.emplace_back([&] { root->cancel(); });
        for (auto& th : threads) th.join();
        EXPECT_EQ(fired.load(), 8);
        for (auto& ctx : kept) EXPECT_TRUE(ctx->done());
    }
}

}  // namespace
}  // namespace tarnel::context
