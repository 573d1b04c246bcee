#pragma once
// Runs one of the tests' Python servers (a module of tests/e2e/peers) and
// reads what it prints.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::ws::testing {

class ServerProcess {
public:
    // Starts /usr/bin/python3 -m peers.<server> with args and waits for its
    // first line, "port N".
    ServerProcess(const std::string& server, const std::vector<std::string>& args = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    // "ws://127.0.0.1:<port><path>", or with another scheme and host.
    std::string url(std::string_view path, std::string_view scheme = "ws", std::string_view host = "127.0.0.1") const;

    // The next line the server prints; nothing when none comes in time.
    std::optional<std::string> line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Skips lines until one starts with prefix and returns it.
    std::optional<std::string> lineStartingWith(std::string_view prefix,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string pending_;
};

// Percent-encodes every byte but unreserved characters, for query values.
std::string queryEscape(std::string_view s);

}  // namespace tarnel::ws::testing
