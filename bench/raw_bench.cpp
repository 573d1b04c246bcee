// Raw mode end to end: the real binary reads a compressed stream of realistic
// events from a loopback feed and writes its lines to /dev/null. Reports
// events per second and the program's peak resident memory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include "feed_sample.hpp"
#include "feed_stream.hpp"

extern char** environ;

namespace {

constexpr std::size_t eventCount = 200000;

// The feed lives in a process of its own: the sample and its compressed
// stream take tens of megabytes, and a process started from a large one
// reports that one's peak memory as its own.
class FeedProcess {
public:
    FeedProcess() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            tarnel::bench::Feed feed(tarnel::bench::compressedStream(tarnel::bench::sampleEvents(eventCount)));
            const int port = feed.port();
            if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
            close(fds[1]);
            for (;;) feed.serveOne();
        }
        close(fds[1]);
        if (read(fds[0], &port_, sizeof port_) != sizeof port_) throw std::runtime_error("feed did not start");
        close(fds[0]);
    }
    ~FeedProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

void BM_RawMode(benchmark::State& state) {
    static FeedProcess feed;
    const std::string url = "ws://127.0.0.1:" + std::to_string(feed.port()) + "/tarnel";
    long peakKiB = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {TARNEL_BIN, "-raw", "-url", url.c_str(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawn(&pid, TARNEL_BIN, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start " TARNEL_BIN);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * eventCount));
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * eventCount), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_RawMode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
