// The least a reader of the feed can do, as a yardstick for raw mode: one
// TCP connection, the upgrade with permessage-deflate, then for each message
// its frames read, inflated with zlib (window kept unless the server says
// otherwise) and written with one write, newline included. Nothing is
// decoded or checked beyond what framing needs. Ends at the close frame or
// the end of the stream.
//
//   minimal-client ws://127.0.0.1:PORT/path

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The connection socket is kept global so that fill can read from it.
int fd = -1;
// Bytes in [at, have) have been received but not yet consumed. The buffer starts at 64 KiB.
std::vector<unsigned char> in(1 << 16);
std::size_t have = 0, at = 0;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "minimal-client: %s\n", what);
    std::exit(1);
}

// Moves the unconsumed bytes to the front, doubles the buffer if it is still full, then reads
// once. It returns false on end of stream or error.
bool fill() {
    if (at > 0) {
        std::memmove(in.data(), in.data() + at, have - at);
        have -= at;
        at = 0;
    }
    if (have == in.size()) in.resize(in.size() * 2);
    const ssize_t n = read(fd, in.data() + have, in.size() - have);
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
    return true;
}

// Returns false if the stream ends before n unconsumed bytes are on hand. main takes that as the
// end of the feed.
bool need(std::size_t n) {
    while (have - at < n) {
        if (!fill()) return false;
    }
    return true;
}

void writeAll(const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(1, p, n);
        if (w <= 0) die("write");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strncmp(argv[1], "ws://", 5) != 0) die("usage: minimal-client ws://host:port/path");
    const std::string url = argv[1] + 5;
    const std::size_t slash = url.find('/');
    const std::string hostPort = url.substr(0, slash), path = slash == std::string::npos ? "/" : url.substr(slash);
    const std::size_t colon = hostPort.rfind(':');
    const std::string host = hostPort.substr(0, colon),
                      port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);

    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) die("resolve");
    // Only the first resolved address is tried.
    fd = socket(res->ai_family, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, res->ai_addr, res->ai_addrlen) != 0) die("connect");
    freeaddrinfo(res);

    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
    // A short write of the request counts as failure.
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) die("write request");
    std::string head;
    for (;;) {
        if (!fill()) die("no answer");
        head.assign(reinterpret_cast<char*>(in.data()), have);
        // at is set past the blank line, so any frame bytes that came with the answer stay in the
        // buffer for the frame loop.
        if (const std::size_t end = head.find("\r\n\r\n"); end != std::string::npos) {
            at = end + 4;
            head.resize(end);
            break;
        }
    }
    if (head.compare(0, 12, "HTTP/1.1 101") != 0) die("no upgrade");
    // If the server resets its window for each message, the inflater must reset too, as it does
    // after each message below.
    const bool freshWindow = head.find("server_no_context_takeover") != std::string::npos;

    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) die("inflateInit2");
    std::string message, out;
    std::vector<unsigned char> chunk(1 << 16);
    bool compressed = false;
    for (;;) {
        if (!need(2)) break;
        const unsigned char b0 = in[at], b1 = in[at + 1];
        std::size_t headLen = 2;
        // The mask bit is dropped. A length of 126 means a 16-bit length follows, and 127 means a
        // 64-bit one. For example, 0x7E followed by 0x01 0x00 gives a length of 256 with a 4-byte
        // header.
        std::uint64_t len = b1 & 0x7F;
        if (len == 126) headLen = 4;
        if (len == 127) headLen = 10;
        if (!need(headLen)) break;
        if (len == 126) {
            len = (std::uint64_t{in[at + 2]} << 8) | in[at + 3];
        } else if (len == 127) {
            len = 0;
            for (int i = 0; i < 8; ++i) len = len << 8 | in[at + 2 + static_cast<std::size_t>(i)];
        }
        // The whole frame must be buffered before use. payload stays valid because nothing refills
        // the buffer before it is appended.
        if (!need(headLen + len)) break;
        const unsigned char* payload = in.data() + at + headLen;
        at += headLen + len;
        const int opcode = b0 & 0x0F;
        if (opcode == 8) break;
        if (opcode >= 8) continue;  // pings go unanswered: the feed sends none to a fast reader
        // Opcode 0 continues the current message. Only a first frame sets the compression bit and
        // starts a new message.
        if (opcode != 0) {
            compressed = (b0 & 0x40) != 0;
            message.clear();
        }
        message.append(reinterpret_cast<const char*>(payload), len);
        // Without the final bit, the frame waits for the rest of its message.
        if (!(b0 & 0x80)) continue;

        out.clear();
        if (compressed) {
            // Puts back the four-byte tail that the sender strips from every compressed message.
            message.append("\x00\x00\xff\xff", 4);
            z.next_in = reinterpret_cast<Bytef*>(message.data());
            z.avail_in = static_cast<uInt>(message.size());
            do {
                z.next_out = chunk.data();
                z.avail_out = static_cast<uInt>(chunk.size());
                // Z_BUF_ERROR only means no progress was possible, which is how the loop ends once
                // the input is used up.
                const int rc = inflate(&z, Z_SYNC_FLUSH);
                if (rc != Z_OK && rc != Z_BUF_ERROR) die("inflate");
                out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
            } while (z.avail_in > 0 || z.avail_out == 0);
            if (freshWindow) inflateReset(&z);
        } else {
            out = message;
        }
        // Each message goes out in one write, newline included.
        out += '\n';
        writeAll(out.data(), out.size());
    }
    inflateEnd(&z);
    close(fd);
    return 0;
}
