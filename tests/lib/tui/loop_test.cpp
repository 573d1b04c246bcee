// The loop without a terminal: keys from a pipe, frames to /dev/null or a
// pipe, messages from other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/tui/harness.hpp"
#include "lib/tui/keys.hpp"
#include "lib/tui/mailbox.hpp"
#include "lib/tui/program.hpp"
#include "lib/tui/screen_model.hpp"

namespace tarnel::tui {
namespace {

using namespace std::chrono_literals;
using testing::DevNull;
using testing::Pipe;
using testing::runBounded;
using testing::waitFor;

// A message carrying a value, so a test can check the order and count of what Update receives.
struct Number {
    int n;
};
// Carries no data; Update tells it apart by comparing msg.type() with typeid(Stop).
struct Stop {};

// Builds Options that point the loop at the given descriptors instead of a terminal. The tests
// that feed only messages pass -1 as input.
Options withoutTerminal(int input, int output) {
    Options o;
    o.input = input;
    o.output = output;
    return o;
}

TEST(Loop, KeysFromTheInputReachUpdateInOrder) {
    Pipe keys;
    DevNull screen;
    // Every byte is written before Run starts. The decoder must still split them into seven keys:
    // two letters, a CSI arrow, a two-byte character, a space, ctrl+c and q.
    keys.put("ab\x1b[A\xC3\xA9 \x03q");
    std::vector<std::string> names;
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            if (auto* k = std::any_cast<KeyMsg>(&msg)) {
                names.push_back(k->name);
                // ctrl+c reaches Update as an ordinary key. Only q quits, so Run returns no error.
                if (k->name == "q") return Cmd::quit();
            }
            return Cmd{};
        },
        [] { return std::string("keys"); },
    }, withoutTerminal(keys.read, screen.fd));
    // clang-format on
    EXPECT_EQ(runBounded(program), "");
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "up", "\xC3\xA9", " ", "ctrl+c", "q"}));
}

TEST(Loop, AnEscWithNothingAfterItBecomesEscWhenTheInputGoesQuiet) {
    Pipe keys;
    DevNull screen;
    keys.put("x\x1b");  // and the pipe stays open: no end of input decides it
    std::vector<std::string> names;
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            if (auto* k = std::any_cast<KeyMsg>(&msg)) names.push_back(k->name);
            // Quits on the second key. That key can only be esc once the decoder's quiet timeout
            // flushes the lone ESC, because the open pipe never reaches end of input.
            return names.size() == 2 ? Cmd::quit() : Cmd{};
        },
        nullptr,
    }, withoutTerminal(keys.read, screen.fd));
    // clang-format on
    EXPECT_EQ(runBounded(program), "");
    EXPECT_EQ(names, (std::vector<std::string>{"x", "esc"}));
}

TEST(Loop, APasteWhoseEndNeverComesEndsWhenTheInputGoesQuiet) {
    Pipe keys;
    DevNull screen;
    keys.put("\x1b[200~pasted");  // the pipe stays open: only the quiet ends it
    std::vector<std::string> names;
    std::chrono::steady_clock::time_point pasted{};
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            if (auto* k = std::any_cast<KeyMsg>(&msg)) {
                names.push_back(k->name);
                if (k->name == "pasted") {
                    pasted = std::chrono::steady_clock::now();
                    // Writes q from inside Update, once the paste has ended by timeout. This
                    // checks that the decoder treats later bytes as typed keys again rather than
                    // adding them to the paste.
                    keys.put("q");
                }
                if (k->name == "q") return Cmd::quit();
            }
            return Cmd{};
        },
        nullptr,
    }, withoutTerminal(keys.read, screen.fd));
    // clang-format on
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runBounded(program), "");
    EXPECT_EQ(names, (std::vector<std::string>{"pasted", "q"})) << "q after the paste is a key again";
    // All the bytes were written before Run, so the paste key can only arrive after at least
    // pasteIdle of quiet.
    EXPECT_GE(pasted - started, KeyDecoder::pasteIdle);
}

TEST(Loop, SendBeforeRunWaitsForTheLoopAndLosesNothing) {
    DevNull screen;
    // Fifty more messages than the mailbox holds, so the producer has to block while nothing reads
    // yet.
    constexpr int total = static_cast<int>(Mailbox::limit) + 50;
    std::vector<int> got;
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            got.push_back(std::any_cast<Number>(msg).n);
            return got.size() == total ? Cmd::quit() : Cmd{};
        },
        nullptr,
    }, withoutTerminal(-1, screen.fd));
    // clang-format on

    std::atomic<int> sent{0};
    std::thread producer([&] {
        for (int i = 0; i < total; ++i) {
            program.Send(Number{i});
            ++sent;
        }
    });
    // Waits until the mailbox is full. It then sleeps 100 ms and checks that the count has not
    // grown: before Run, Send blocks on a full mailbox instead of dropping the message.
    ASSERT_TRUE(waitFor([&] { return sent.load() >= static_cast<int>(Mailbox::limit); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sent.load(), static_cast<int>(Mailbox::limit)) << "a full queue holds the producer back";

    EXPECT_EQ(runBounded(program), "");
    producer.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(total));
    // Every number arrives exactly once and in the order sent, including those sent after the
    // producer was unblocked.
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[i], i);
}

TEST(Loop, SendReturnsAtOnceAfterTheEndAlsoForAProducerHeldBack) {
    DevNull screen;
    constexpr int limit = static_cast<int>(Mailbox::limit);
    std::atomic<int> attempted{0}, sent{0};
    int handled = 0;
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg) {
            // Counts Update calls, to show that the first quit stops any further messages from
            // being handled.
            ++handled;
            // The loop has taken the first batch, the full queue; the
            // producer fills it again and waits on it. Quit now.
            EXPECT_TRUE(waitFor([&] { return sent.load() >= 2 * limit && attempted.load() == sent.load() + 1; }));
            return Cmd::quit();
        },
        nullptr,
    }, withoutTerminal(-1, screen.fd));
    // clang-format on

    std::atomic<bool> producerDone{false};
    std::thread producer([&] {
        for (int i = 0; i < 10 * limit; ++i) {
            ++attempted;
            program.Send(Number{i});
            ++sent;
        }
        producerDone = true;
    });
    // Before Run, limit messages are queued and the producer is stuck in Send number limit+1.
    ASSERT_TRUE(waitFor([&] { return sent.load() == limit && attempted.load() == limit + 1; }));
    EXPECT_EQ(runBounded(program), "");
    // The end of Run must release a producer blocked in Send. The rest of its 10*limit Sends must
    // then return without waiting, or this wait times out.
    EXPECT_TRUE(waitFor([&] { return producerDone.load(); })) << "a producer is left waiting after the end";
    producer.join();
    // Update quit on its first message, so no later message reached it.
    EXPECT_EQ(handled, 1);

    program.Send(Number{-1});  // returns: nothing to wait for
}

TEST(Loop, UpdateSendingToItsOwnLoopNeverWaitsForItself) {
    DevNull screen;
    // More than the mailbox holds. If a Send from Update blocked on a full queue, it would wait on
    // the very thread that empties it.
    constexpr int extra = static_cast<int>(Mailbox::limit) + 10;
    Program* self = nullptr;
    int got = 0;
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            // -1 is the seed message sent before Run. Handling it sends extra more messages from
            // the loop thread itself.
            if (std::any_cast<Number>(msg).n == -1) {
                for (int i = 0; i < extra; ++i) self->Send(Number{i});
            }
            // Quits only after the seed and all extra messages are handled, which shows that every
            // Send from Update was delivered.
            return ++got == extra + 1 ? Cmd::quit() : Cmd{};
        },
        nullptr,
    }, withoutTerminal(-1, screen.fd));
    // clang-format on
    self = &program;
    program.Send(Number{-1});
    EXPECT_EQ(runBounded(program), "");
    EXPECT_EQ(got, extra + 1);
}

TEST(Loop, ABurstOfMessagesCostsAFewViewsAndTheLastShowsItAll) {
    DevNull screen;
    constexpr int burst = 10000;
    Options options = withoutTerminal(-1, screen.fd);
    // Caps the frames that messages cause at 60 per second.
    options.maxFps = 60;
    int count = 0;
    std::atomic<int> views{0}, seen{-1};
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            // Stop quits without counting, so count stays equal to the burst size.
            if (msg.type() == typeid(Stop)) return Cmd::quit();
            ++count;
            return Cmd{};
        },
        [&] {
            ++views;
            seen = count;
            return "count " + std::to_string(count);
        },
    }, options);
    // clang-format on

    std::chrono::steady_clock::duration elapsed{};
    int viewsForBurst = 0;
    std::thread producer([&] {
        // Waits for the first frame, drawn at start, so that it is not counted with the burst.
        ASSERT_TRUE(waitFor([&] { return views.load() == 1; }));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < burst; ++i) program.Send(Number{i});
        // No message follows the burst: the frame that shows it must come
        // by itself.
        EXPECT_TRUE(waitFor([&] { return seen.load() == burst; }));
        elapsed = std::chrono::steady_clock::now() - start;
        // Subtracts the starting frame.
        viewsForBurst = views.load() - 1;
        program.Send(Stop{});
    });
    EXPECT_EQ(runBounded(program), "");
    producer.join();

    // At most one view per frame interval, and one more for the partial
    // intervals at either end.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::cout << burst << " messages in " << ms << " ms: " << viewsForBurst << " views\n";
    // For example, a burst seen in 500 ms allows at most 2 + 500*60/1000 = 32 views.
    EXPECT_LE(viewsForBurst, 2 + ms * options.maxFps / 1000);
    EXPECT_GE(viewsForBurst, 1);
}

TEST(Loop, NothingHappeningAsksForNoView) {
    DevNull screen;
    std::atomic<int> views{0};
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) { return msg.type() == typeid(Stop) ? Cmd::quit() : Cmd{}; },
        [&] {
            ++views;
            return std::string("idle");
        },
    }, withoutTerminal(-1, screen.fd));
    // clang-format on
    std::thread watcher([&] {
        ASSERT_TRUE(waitFor([&] { return views.load() == 1; }));
        // For 300 ms nothing arrives, and no new view may be drawn: view runs only after something
        // has changed.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(views.load(), 1);
        program.Send(Number{1});
        // One message is a change, so exactly one more frame follows.
        EXPECT_TRUE(waitFor([&] { return views.load() == 2; })) << "a change is drawn";
        program.Send(Stop{});
    });
    EXPECT_EQ(runBounded(program), "");
    watcher.join();
}

TEST(Loop, AKeyIsDrawnAtOnceWhileMessagesWaitForTheirFrame) {
    // One frame in 1000 s for what messages change: only a key's own frame
    // can show the key.
    Pipe keys;
    DevNull screen;
    Options options = withoutTerminal(keys.read, screen.fd);
    // 0.001 frames per second is one frame for messages every 1000 s. Any prompt frame must
    // therefore come from a key.
    options.maxFps = 0.001;
    std::atomic<int> views{0}, keysSeen{0}, messagesSeen{0};
    int keyCount = 0, messageCount = 0;
    // clang-format off
    Program program(Model{
        nullptr,
        [&](Msg msg) {
            if (auto* k = std::any_cast<KeyMsg>(&msg)) {
                if (k->name == "q") return Cmd::quit();
                ++keyCount;
            } else {
                ++messageCount;
            }
            return Cmd{};
        },
        [&] {
            ++views;
            keysSeen = keyCount;
            messagesSeen = messageCount;
            return std::string("keys");
        },
    }, options);
    // clang-format on
    std::thread typist([&] {
        ASSERT_TRUE(waitFor([&] { return views.load() == 1; }));
        // This message waits for a frame; the next key's frame should carry it too.
        program.Send(Number{1});
        for (int k = 1; k <= 3; ++k) {
            keys.put("a");
            // Each key is drawn before the next is typed, which shows that a key's frame comes at
            // once.
            EXPECT_TRUE(waitFor([&] { return keysSeen.load() == k; })) << "key " << k << " was not drawn";
        }
        // What came by message before the last key is in its frame; what
        // comes after waits for the next frame, 1000 s away.
        EXPECT_EQ(messagesSeen.load(), 1);
        const int drawn = views.load();
        program.Send(Number{2});
        std::this_thread::sleep_for(300ms);
        // A message alone gets no frame within 300 ms, because its interval is 1000 s.
        EXPECT_EQ(views.load(), drawn) << "a message's frame waits for the interval";
        EXPECT_EQ(messagesSeen.load(), 1);
        keys.put("a");
        EXPECT_TRUE(waitFor([&] { return keysSeen.load() == 4; }));
        // The next key's frame runs view after both updates, so the waiting message shows up in
        // it.
        EXPECT_EQ(messagesSeen.load(), 2) << "the key's frame shows what waited";
        keys.put("q");
    });
    EXPECT_EQ(runBounded(program), "");
    typist.join();
}

// Commands: a batch starts its tasks together (they wait for each other),
// tasks run off the loop thread, a timer fires after its delay with the
// time it fired, and quit ends Run without an error.
struct Met {
    bool together;
    std::thread::id thread;
};
struct Fired {
    Cmd::Wall::time_point at;
};

TEST(Loop, CommandsRunAndReportBack) {
    DevNull screen;
    // A latch of two that each task counts down before polling try_wait. try_wait only succeeds
    // once both have counted down. A task running alone times out after the harness deadline and
    // reports together as false.
    auto meeting = std::make_shared<std::latch>(2);
    const auto task = [meeting] {
        meeting->count_down();
        // Both arrive only if both run at once; a lone one gives up.
        const bool together = testing::waitFor([&] { return meeting->try_wait(); });
        return Msg{Met{together, std::this_thread::get_id()}};
    };
    const auto loopThread = std::this_thread::get_id();
    const auto started = Cmd::Wall::now();
    std::vector<Met> met;
    std::vector<Fired> fired;
    int windowSizes = 0;
    // clang-format off
    Program program(Model{
        [&] {
            // Init starts two tasks and a 30 ms timer in one batch, so all three run at once.
            return Cmd::batch({Cmd::task(task), Cmd::task(task),
                               Cmd::after(30ms, [](Cmd::Wall::time_point at) { return Msg{Fired{at}}; })});
        },
        [&](Msg msg) {
            if (auto* m = std::any_cast<Met>(&msg)) met.push_back(*m);
            if (auto* f = std::any_cast<Fired>(&msg)) fired.push_back(*f);
            if (msg.type() == typeid(WindowSizeMsg)) ++windowSizes;
            // Quits only when both tasks and the timer have reported.
            return met.size() == 2 && fired.size() == 1 ? Cmd::quit() : Cmd{};
        },
        nullptr,
    }, withoutTerminal(-1, screen.fd));
    // clang-format on
    EXPECT_EQ(runBounded(program), "");
    ASSERT_EQ(met.size(), 2u);
    for (const Met& m : met) {
        EXPECT_TRUE(m.together);
        // runBounded calls Run on this thread, so a task reporting this thread id would have run
        // on the loop.
        EXPECT_NE(m.thread, loopThread);
    }
    ASSERT_EQ(fired.size(), 1u);
    // The timer reports the time it fired, which must be at least 30 ms after the start.
    EXPECT_GE(fired[0].at - started, 30ms);
    EXPECT_EQ(windowSizes, 0) << "no terminal, no size";
}

TEST(Loop, WithoutATerminalTheViewIsDrawnUncutAndNoModesAreSet) {
    Pipe out;
    std::string bytes;
    // Drains the pipe while the program runs, so the loop's writes cannot fill the pipe and block.
    // It reads until end of file.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(out.read, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    });
    std::atomic<bool> drawn{false};
    {
        // clang-format off
        Program program(Model{
            nullptr,
            [](Msg msg) { return msg.type() == typeid(Stop) ? Cmd::quit() : Cmd{}; },
            [&] {
                drawn = true;
                // The first line is longer than a narrow terminal would allow; without a terminal
                // it must come out whole.
                return std::string("starting... with a line longer than eighty columns, which nothing cuts here\nsecond");
            },
        }, withoutTerminal(-1, out.write));
        // clang-format on
        std::thread stopper([&] {
            ASSERT_TRUE(waitFor([&] { return drawn.load(); }));
            program.Send(Stop{});
        });
        EXPECT_EQ(runBounded(program), "");
        stopper.join();
    }
    // The inner scope has already destroyed the program, so all output is written. Closing the
    // write end now gives the reader end of file.
    out.closeWrite();
    reader.join();
    // 120 columns is wider than the view's first line, so any cut in screen.text() would come from
    // the program and not from the model.
    testing::ScreenModel screen(120, 5);
    screen.write(bytes);
    EXPECT_EQ(screen.text(), "starting... with a line longer than eighty columns, which nothing cuts here\nsecond");
    EXPECT_EQ(screen.faults(), std::vector<std::string>{});
    // Private mode sequences begin with ESC [ ?; none may appear when the output is a pipe.
    EXPECT_EQ(bytes.find("\x1b[?"), std::string::npos) << "no mode is set on what is no terminal";
}

struct SignalCase {
    int signo;
    std::string result;
};

TEST(Loop, SignalsEndTheLoop) {
    // Only SIGINT makes Run return an error string; SIGTERM and SIGHUP end it cleanly.
    const SignalCase cases[] = {
        {SIGTERM, ""},
        {SIGHUP, ""},
        {SIGINT, "program was interrupted"},
    };
    // Run goes on this thread via runBounded, so this id is the loop thread whose poll wait the
    // sender watches for.
    const pid_t loopThread = gettid();
    for (const auto& c : cases) {
        DevNull screen;
        struct sigaction before {};
        // Saves the handler in place before Run, to check afterwards that Run put it back.
        sigaction(c.signo, nullptr, &before);
        std::atomic<bool> drawn{false};
        Program program(Model{nullptr, nullptr,
                              [&] {
                                  drawn = true;
                                  return std::string();
                              }},
                        withoutTerminal(-1, screen.fd));
        // quietThread keeps the signal away from the sender's own thread. signalWhenWaiting sends
        // it only once the loop sits in poll.
        std::thread sender = testing::quietThread([&] {
            ASSERT_TRUE(waitFor([&] { return drawn.load(); }));
            ASSERT_TRUE(testing::signalWhenWaiting(loopThread, c.signo)) << "the loop never waits";
        });
        EXPECT_EQ(runBounded(program), c.result) << strsignal(c.signo);
        sender.join();
        struct sigaction after {};
        sigaction(c.signo, nullptr, &after);
        // The handler Run installed for the signal is gone once Run returns.
        EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler before Run is back";
    }
}

TEST(Loop, ASignalIgnoredAtStartStaysIgnored) {
    DevNull screen;
    // The signal is ignored before Program exists; the test checks that Run keeps it ignored.
    signal(SIGHUP, SIG_IGN);
    std::atomic<bool> drawn{false};
    bool stopped = false;  // by the message, not by the signal
    Program program(Model{nullptr,
                          [&](Msg msg) {
                              // Quits only on Stop. A quit caused by SIGHUP would leave stopped
                              // false.
                              stopped = msg.type() == typeid(Stop);
                              return stopped ? Cmd::quit() : Cmd{};
                          },
                          [&] {
                              drawn = true;
                              return std::string();
                          }},
                    withoutTerminal(-1, screen.fd));
    std::thread sender([&] {
        ASSERT_TRUE(waitFor([&] { return drawn.load(); }));
        testing::signalProcess(SIGHUP);
        // Gives the loop 100 ms to react to SIGHUP, had it taken it over, before Stop is sent.
        std::this_thread::sleep_for(100ms);
        program.Send(Stop{});
    });
    EXPECT_EQ(runBounded(program), "");
    sender.join();
    EXPECT_TRUE(stopped);
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    // Still ignored after Run. The default is then restored so that later tests start from the
    // usual state.
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace tarnel::tui
