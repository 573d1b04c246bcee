// Raw mode end to end: the real binary reads a compressed stream of realistic
// events from a loopback feed and writes its lines to /dev/null. Reports
// events per second and the program's peak resident memory.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "feed_sample.hpp"
#include "lib/text/base64.hpp"

extern char** environ;

namespace {

constexpr std::size_t eventCount = 200000;

void appendFrameHeader(std::string& out, unsigned char first, std::size_t length) {
    out += static_cast<char>(first);
    if (length < 126) {
        out += static_cast<char>(length);
    } else if (length < 65536) {
        out += static_cast<char>(126);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
    }
}

// Every event as one compressed text frame, the deflate window kept across
// messages as the feed keeps it, then a close frame.
std::string compressedStream(const std::vector<std::string>& events) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string stream;
    std::vector<unsigned char> buf(1 << 20);
    for (const std::string& e : events) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data()));
        z.avail_in = static_cast<uInt>(e.size());
        std::string payload;
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            deflate(&z, Z_SYNC_FLUSH);
            payload.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
        payload.resize(payload.size() - 4);  // the 00 00 FF FF tail is implied
        appendFrameHeader(stream, 0x80 | 0x40 | 0x1, payload.size());
        stream += payload;
    }
    deflateEnd(&z);
    appendFrameHeader(stream, 0x80 | 0x8, 2);
    stream += "\x03\xe8";
    return stream;
}

class Feed {
public:
    explicit Feed(std::string stream) : stream_(std::move(stream)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Feed() { close(fd_); }

    int port() const { return port_; }

    // Serves one connection: the upgrade, the whole stream, then waits for
    // the client to hang up.
    void serveOne() {
        const int c = accept(fd_, nullptr, nullptr);
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::string key;
        for (const char* name : {"Sec-Websocket-Key: ", "Sec-WebSocket-Key: "}) {
            const auto at = request.find(name);
            if (at != std::string::npos) key = request.substr(at + 19, 24);
        }
        key += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
        const std::string answer =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            tarnel::text::base64Encode(std::string(reinterpret_cast<char*>(digest), sizeof digest)) +
            "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
        writeAll(c, answer);
        writeAll(c, stream_);
        while (read(c, buf, sizeof buf) > 0) {
        }
        close(c);
    }

private:
    static void writeAll(int fd, std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = write(fd, data.data(), data.size());
            if (n <= 0) return;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::string stream_;
    int fd_;
    int port_ = 0;
};

void BM_RawMode(benchmark::State& state) {
    static Feed feed(compressedStream(tarnel::bench::sampleEvents(eventCount)));
    const std::string url = "ws://127.0.0.1:" + std::to_string(feed.port()) + "/tarnel";
    long peakKiB = 0;
    for (auto _ : state) {
        std::thread server([] { feed.serveOne(); });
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
        server.join();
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
