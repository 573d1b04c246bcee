// Read throughput: an in-process server writes pre-compressed feed-like
// messages as fast as the socket takes them, and one thread reads them.
// Disabled in normal runs; it prints figures and asserts nothing about speed:
//   ws_test --gtest_also_run_disabled_tests --gtest_filter='ReadBench.*'
// (a release build gives the figures that matter).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "deflate_helper.hpp"
#include "lib/ws/conn.hpp"
#include "lib/ws/handshake.hpp"
#include "live.hpp"

namespace tarnel::ws {
namespace {

// Builds a JSON feed event whose id, amount and height vary with i through fixed arithmetic, so
// runs are reproducible and messages are not all identical.
std::string feedEvent(int i) {
    return R"({"channel":"swaps","type":"update","data":{"tx_id":")" + std::to_string(1000000007LL * i % 999999937) +
           R"(","status":"observed","in_asset":"BTC.BTC","out_asset":"ETH.USDC-0XA0B8","amount":")" +
           std::to_string(i * 7919 % 100000000) + R"(","height":)" + std::to_string(18000000 + i / 7) + "}}";
}

// Frames a compressed payload as one complete server message: 0xC1 sets FIN, RSV1 and the text
// opcode, then a one-byte length below 126 or the 126 marker with a 16-bit big-endian length, and
// no mask.
std::string serverFrame(const std::string& compressed) {
    std::string out(1, '\xC1');
    if (compressed.size() < 126) {
        out += static_cast<char>(compressed.size());
    } else {
        out += '\x7E';
        out += static_cast<char>(compressed.size() >> 8);
        out += static_cast<char>(compressed.size() & 0xFF);
    }
    return out + compressed;
}

TEST(ReadBench, DISABLED_SmallCompressedMessages) {
    const int count = 1000000;
    testing::Deflater deflater;
    std::string wire;
    std::size_t plainBytes = 0;
    // The whole wire image is built before timing starts, with one Deflater, so later messages
    // compress against earlier ones.
    for (int i = 0; i < count; ++i) {
        std::string event = feedEvent(i);
        plainBytes += event.size();
        wire += serverFrame(deflater.compress(event));
    }

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // Port 0 from the zeroed address lets the system choose a free port; getsockname reads back
    // which one.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    listen(listener, 1);

    std::thread server([&] {
        int fd = accept(listener, nullptr, nullptr);
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) return;
            request.append(chunk, static_cast<std::size_t>(n));
        }
        // 19 is the length of the searched prefix; the match is case-sensitive, so it depends on
        // the client writing the header in exactly this form.
        auto at = request.find("Sec-Websocket-Key: ") + 19;
        std::string key = request.substr(at, request.find("\r\n", at) - at);
        std::string head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " + acceptFor(key) +
                           "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
        std::string all = head + wire;
        // Sends the handshake and every frame as one stream, continuing after partial writes until
        // all bytes are out or a write fails.
        for (std::size_t sent = 0; sent < all.size();) {
            ssize_t n = ::write(fd, all.data() + sent, all.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // Drains whatever the client sends, its close frame included, until the client side ends
        // the stream.
        while (::read(fd, chunk, sizeof chunk) > 0) {
        }
        close(fd);
    });

    auto conn = testing::mustDial("ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    ASSERT_TRUE(conn);
    // 1 MiB, above the 32 KiB default limit.
    conn->setReadLimit(1 << 20);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    std::size_t got = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
        got += payload.size();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The connection is released before joining, since the server thread ends only once its reads
    // from the client stop returning data.
    conn.reset();
    server.join();
    close(listener);
    // The only assertion is that every inflated byte arrived; timing is just printed.
    EXPECT_EQ(got, plainBytes);
    std::printf("%d messages, %.1f MB inflated from %.1f MB on the wire, in %.3f s: %.0f messages/s, %.1f MB/s\n",
                count, plainBytes / 1e6, wire.size() / 1e6, seconds, count / seconds, plainBytes / 1e6 / seconds);
}

}  // namespace
}  // namespace tarnel::ws
