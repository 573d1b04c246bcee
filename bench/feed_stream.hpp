#pragma once
// A loopback feed that replays a prepared stream: the upgrade answer with
// permessage-deflate, then every event as one compressed frame, then a close.

#include <string>
#include <string_view>
#include <vector>

namespace tarnel::bench {

// Every event as one compressed text frame, the deflate window kept across
// messages as the feed keeps it, then a close frame with 1000.
std::string compressedStream(const std::vector<std::string>& events);

class Feed {
public:
    explicit Feed(std::string stream);
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    int port() const { return port_; }

    // Serves one connection: the upgrade, the whole stream, then waits for
    // the client to hang up.
    void serveOne();

private:
    std::string stream_;
    int fd_;
    int port_ = 0;
};

}  // namespace tarnel::bench
