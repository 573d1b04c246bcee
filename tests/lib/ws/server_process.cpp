/*
 * Starts a Python test server as a child process with its standard output on a pipe, learns its
 * port from the first printed line, and lets tests read later lines with timeouts. line buffers
 * partial output in pending_, and lineStartingWith builds on it by discarding lines until a prefix
 * matches. The destructor sends SIGTERM and reaps the child.
 */
#include "server_process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tarnel::ws::testing {

namespace {

// The folder that holds the peers package, tests/e2e, found from this
// file's place (tests/lib/ws/) wherever the tests run from.
std::string peersRoot() {
    // __FILE__ is this source's path at compile time; cutting at the last "/lib/ws/" turns
    // .../tests/lib/ws/server_process.cpp into .../tests/e2e.
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/lib/ws/")) + "/e2e";
}

}  // namespace

ServerProcess::ServerProcess(const std::string& server, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // -u keeps Python's output unbuffered, so each line reaches the pipe when printed.
    std::vector<std::string> argv = {"/usr/bin/python3", "-u", "-m", "peers." + server};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    // The environment as it is, with the peers' folder as the only Python
    // path; made before the fork, where the child may not allocate.
    std::vector<std::string> env = {"PYTHONPATH=" + peersRoot()};
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).rfind("PYTHONPATH=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // The child points stdout at the pipe's write end and execs; if execve fails, _exit(127) ends
    // it without running the parent's destructors.
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execve(cargs[0], cargs.data(), cenv.data());
        _exit(127);
    }
    // The parent closes its write end so a read returns end of file once the child exits.
    close(fds[1]);
    out_ = fds[0];
    auto first = line(std::chrono::seconds(20));
    if (!first || first->rfind("port ", 0) != 0) throw std::runtime_error(server + " did not start");
    // The port is whatever follows the five characters "port ".
    port_ = std::stoi(first->substr(5));
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
}

std::string ServerProcess::url(std::string_view path, std::string_view scheme, std::string_view host) const {
    return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

// Returns the next complete line without its newline; partial data waits in pending_ for later
// calls, and end of file or the deadline gives nothing.
std::optional<std::string> ServerProcess::line(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string out = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return out;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd pfd{out_, POLLIN, 0};
        // A poll timeout or error loops back to recheck the deadline.
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

// One deadline covers all skipped lines, which are consumed and lost.
std::optional<std::string> ServerProcess::lineStartingWith(std::string_view prefix, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto next = line(left);
        if (!next) return std::nullopt;
        if (next->rfind(prefix, 0) == 0) return next;
    }
}

// Keeps letters, digits and -._~ and writes every other byte as % plus two uppercase hex digits; a
// space becomes %20.
std::string queryEscape(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

}  // namespace tarnel::ws::testing
