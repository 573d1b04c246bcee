/*
 * Builds a WebSocket byte stream with permessage-deflate once and replays it to every client on a
 * loopback port. compressedStream deflates all events through one raw-deflate stream, so the
 * window carries from message to message, frames each event and ends with a close frame. Feed
 * binds the port when constructed and owns the stream. Each serveOne call blocks in accept,
 * answers that client's upgrade, writes the whole stream and then reads until the client hangs up.
 */
#include "feed_stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <stdexcept>

#include "lib/text/base64.hpp"
#include "lib/ws/frame.hpp"

namespace tarnel::bench {

namespace {

// A failed or zero-length write stops the loop silently, and the rest of the data goes unsent.
void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string compressedStream(const std::vector<std::string>& events) {
    z_stream z{};
    // Window bits of -15 select raw deflate with no zlib header or trailer, which is the form
    // permessage-deflate carries.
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
            // A sync flush ends each message on a byte boundary with an empty stored block and
            // keeps the window, so later messages can refer back to earlier ones. The loop repeats
            // while the output buffer came back full.
            deflate(&z, Z_SYNC_FLUSH);
            payload.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
        payload.resize(payload.size() - 4);  // the 00 00 FF FF tail is implied
        ws::appendServerFrameHeader(stream, ws::Opcode::text, true, payload.size());
        stream += payload;
    }
    deflateEnd(&z);
    ws::appendServerFrameHeader(stream, ws::Opcode::close, false, 2);
    stream += "\x03\xe8";
    return stream;
}

// The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname reads
// back below.
Feed::Feed(std::string stream) : stream_(std::move(stream)) {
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

Feed::~Feed() { close(fd_); }

void Feed::serveOne() {
    const int c = accept(fd_, nullptr, nullptr);
    std::string request;
    char buf[4096];
    // Reads until the blank line that ends the headers, or stops early on end of stream or error.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    std::string key;
    // Both spellings are 19 characters long, so at + 19 is where the value starts, and 24 is the
    // length of a base64-encoded 16-byte key. If both match, the later one wins. If neither
    // matches, the key stays empty.
    for (const char* name : {"Sec-Websocket-Key: ", "Sec-WebSocket-Key: "}) {
        const auto at = request.find(name);
        if (at != std::string::npos) key = request.substr(at + 19, 24);
    }
    key += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    std::string answer =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: ";
    // The accept value is base64 of the SHA-1 of the client key followed by the WebSocket
    // handshake's fixed GUID.
    text::base64EncodeTo(answer, std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
    // The extension is offered without parameters, so neither side resets its window, which
    // matches how the stream was compressed.
    answer += "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
    writeAll(c, answer);
    writeAll(c, stream_);
    while (read(c, buf, sizeof buf) > 0) {
    }
    close(c);
}

}  // namespace tarnel::bench
