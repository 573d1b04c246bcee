#include "lib/ws/transport.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/ws/openssl_error.hpp"

namespace tarnel::ws {

namespace {

class AsioTransport final : public Transport {
public:
    AsioTransport();
    ~AsioTransport() override;
    AsioTransport(const AsioTransport&) = delete;
    AsioTransport& operator=(const AsioTransport&) = delete;

    bool open(Context& ctx, const std::string& hostname, const std::string& port, bool tls,
              std::string& error) override;

    bool write(Context* ctx, std::optional<Clock::time_point> limit, const void* bytes, std::size_t n,
               std::string& error) override;

    bool fill(Context* ctx, std::optional<Clock::time_point> limit, Context* stop, std::string& error) override;

    bool isOpen() const override { return open_; }
    void close() override;

private:
    // What ended the last step before its completion: its context or its
    // limit (the socket is gone), or a stop (the socket is kept).
    enum class Stop { none, context, limit, stopped };
    struct Done;
    struct Lookup;

    template <class Start>
    std::error_code await(Context* ctx, std::optional<Clock::time_point> limit, Context* stop, std::size_t* n,
                          Start&& start);
    void abort(Stop why);
    void halt();
    bool tune(std::string& error);
    bool startTls(std::string& error);
    static void lookUp(std::shared_ptr<Lookup> lookup, Done done, asio::io_context& io, const std::string& hostname,
                       const std::string& port);
    bool resolve(Context& ctx, const std::string& hostname, const std::string& port,
                 std::vector<asio::ip::tcp::endpoint>& endpoints, std::string& error);
    std::string describe(const std::error_code& ec, Context* ctx) const;

    // Destroyed last: the objects below are bound to it.
    asio::io_context io_{1};
    std::unique_ptr<asio::ssl::context> tlsContext_;
    asio::ip::tcp::socket socket_;
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
    asio::steady_timer timer_;
    std::function<void()> abortLookup_;  // set while a name lookup is pending
    std::uint64_t op_ = 0;               // the step in progress; late wake-ups of earlier steps are ignored
    Stop stop_ = Stop::none;
    bool open_ = false;
};

}  // namespace

// The completion of one asynchronous step, in every shape asio hands it.
struct AsioTransport::Done {
    bool* finished;
    std::error_code* result;
    std::size_t* count;

    void operator()(std::error_code ec, std::size_t n = 0) const {
        *finished = true;
        *result = ec;
        *count = n;
    }
    void operator()(std::error_code ec, const asio::ip::tcp::endpoint&) const { (*this)(ec, 0); }
};

// Name lookup runs getaddrinfo on a thread of its own, which cannot be
// interrupted; a cancelled dial stops waiting for it at once and the thread
// finishes on its own. Whoever settles the lookup first (the thread or an
// abort) posts the completion.
struct AsioTransport::Lookup {
    std::mutex mu;
    bool settled = false;
    std::vector<asio::ip::tcp::endpoint> endpoints;
    std::string failure;

    bool settle(asio::io_context& io, Done done, std::error_code ec) {
        std::lock_guard lock(mu);
        if (settled) return false;
        settled = true;
        asio::post(io, [done, ec] { done(ec, 0); });
        return true;
    }
};

AsioTransport::AsioTransport() : socket_(io_), timer_(io_) {}

AsioTransport::~AsioTransport() { close(); }

void AsioTransport::close() {
    open_ = false;
    std::error_code ignored;
    socket_.close(ignored);
}

void AsioTransport::abort(Stop why) {
    stop_ = why;
    if (abortLookup_) abortLookup_();
    close();
}

// A stop ends the pending step and keeps the socket: cancelling the
// operation leaves the stream where it was, its received bytes (and, under
// TLS, a record half read) kept for the next step. A step that an abort
// already ended stays aborted.
void AsioTransport::halt() {
    if (stop_ != Stop::none) return;
    stop_ = Stop::stopped;
    std::error_code ignored;
    socket_.cancel(ignored);
}

template <class Start>
std::error_code AsioTransport::await(Context* ctx, std::optional<Clock::time_point> limit, Context* stop,
                                     std::size_t* n, Start&& start) {
    if (io_.stopped()) io_.restart();
    stop_ = Stop::none;
    if (ctx && ctx->done()) {
        abort(Stop::context);
        return asio::error::operation_aborted;
    }
    if (stop && stop->done()) {
        stop_ = Stop::stopped;
        return asio::error::operation_aborted;
    }
    const std::uint64_t op = ++op_;
    bool finished = false;
    std::error_code result;
    std::size_t count = 0;
    start(Done{&finished, &result, &count});

    std::optional<Clock::time_point> when = ctx ? ctx->deadline() : std::nullopt;
    Stop timerStop = Stop::context;
    if (limit && (!when || *limit < *when)) {
        when = limit;
        timerStop = Stop::limit;
    }
    if (when) {
        timer_.expires_at(*when);
        timer_.async_wait([this, op, timerStop](std::error_code ec) {
            if (!ec && op == op_) abort(timerStop);
        });
    }
    // Runs on the cancelling thread: hand the abort to this thread's loop.
    std::uint64_t hook = 0;
    if (ctx) {
        hook = ctx->onCancel([this, op] {
            asio::post(io_, [this, op] {
                if (op == op_) abort(Stop::context);
            });
        });
    }
    std::uint64_t stopHook = 0;
    if (stop) {
        stopHook = stop->onCancel([this, op] {
            asio::post(io_, [this, op] {
                if (op == op_) halt();
            });
        });
    }
    while (!finished && io_.run_one() != 0) {
    }
    if (!finished) {  // cannot happen while an operation is pending; never spin
        abort(Stop::none);
        result = asio::error::operation_aborted;
    }
    if (ctx) ctx->removeOnCancel(hook);
    if (stop) stop->removeOnCancel(stopHook);
    if (when) timer_.cancel();
    ++op_;
    if (n) *n = count;
    return result;
}

std::string AsioTransport::describe(const std::error_code& ec, Context* ctx) const {
    if (stop_ == Stop::context) {
        std::string why = ctx ? ctx->error() : "";
        return why.empty() ? "context deadline exceeded" : why;
    }
    if (stop_ == Stop::limit) return "i/o timeout";
    if (stop_ == Stop::stopped) return "read stopped";
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return "EOF";
    if (ec.category() == asio::error::get_ssl_category() && tls_) {
        long verify = SSL_get_verify_result(tls_->native_handle());
        if (verify != X509_V_OK) {
            return std::string("tls: certificate verify failed: ") + X509_verify_cert_error_string(verify);
        }
        return "tls: " + ec.message();
    }
    return ec.message();
}

// Runs on the lookup's own thread.
void AsioTransport::lookUp(std::shared_ptr<Lookup> lookup, Done done, asio::io_context& io, const std::string& hostname,
                           const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(hostname.c_str(), port.c_str(), &hints, &found);
    std::vector<asio::ip::tcp::endpoint> endpoints;
    for (addrinfo* ai = found; rc == 0 && ai; ai = ai->ai_next) {
        asio::ip::tcp::endpoint endpoint;
        if (ai->ai_addrlen <= endpoint.capacity()) {
            std::memcpy(endpoint.data(), ai->ai_addr, ai->ai_addrlen);
            endpoint.resize(ai->ai_addrlen);
            endpoints.push_back(endpoint);
        }
    }
    if (found) freeaddrinfo(found);
    std::lock_guard lock(lookup->mu);
    if (lookup->settled) return;  // the dial stopped waiting
    lookup->endpoints = std::move(endpoints);
    if (rc != 0) lookup->failure = gai_strerror(rc);
    else if (lookup->endpoints.empty()) lookup->failure = "no addresses found";
    lookup->settled = true;
    asio::post(io, [done] { done(std::error_code(), 0); });
}

bool AsioTransport::resolve(Context& ctx, const std::string& hostname, const std::string& port,
                            std::vector<asio::ip::tcp::endpoint>& endpoints, std::string& error) {
    auto lookup = std::make_shared<Lookup>();
    // The lookup thread's completion is not work the loop knows of: without
    // the guard run_one would return at once and the wait would spin.
    auto work = asio::make_work_guard(io_);
    std::error_code ec = await(&ctx, std::nullopt, nullptr, nullptr, [&](Done done) {
        // The system may refuse a thread (a process or memory limit): then
        // the lookup fails at once with its reason.
        try {
            std::thread(lookUp, lookup, done, std::ref(io_), hostname, port).detach();
        } catch (const std::system_error& e) {
            {
                std::lock_guard lock(lookup->mu);
                lookup->failure = std::string("cannot start a thread: ") + e.what();
            }
            lookup->settle(io_, done, std::error_code());
            return;
        }
        // An abort settles the lookup itself, so the wait ends at once.
        abortLookup_ = [this, lookup, done] { lookup->settle(io_, done, asio::error::operation_aborted); };
    });
    abortLookup_ = nullptr;
    work.reset();
    if (ec) {
        error = "lookup " + hostname + ": " + describe(ec, &ctx);
        return false;
    }
    std::lock_guard lock(lookup->mu);
    if (!lookup->failure.empty()) {
        error = "lookup " + hostname + ": " + lookup->failure;
        return false;
    }
    endpoints = lookup->endpoints;
    return true;
}

// The protocol has no idle time-out (a quiet feed is not an error), but a
// peer that vanished (a laptop that slept, a NAT that dropped the mapping)
// sends nothing at all, not even a reset. Probes after 15 s of silence, as
// common HTTP clients send them, make the read fail instead of waiting
// forever: about two and a half minutes after the peer went away.
bool AsioTransport::tune(std::string& error) {
    // Pongs and close frames are small and should leave at once.
    std::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    if (!ec) socket_.set_option(asio::socket_base::keep_alive(true), ec);
    if (ec) {
        error = "socket options: " + ec.message();
        return false;
    }
    const int fd = socket_.native_handle();
    const int idle = keepAliveIdle, interval = keepAliveInterval, count = keepAliveProbes;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0) {
        error = std::string("socket options: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Made with the plain OpenSSL calls, whose failures are values: asio's own
// constructors throw.
bool AsioTransport::startTls(std::string& error) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        error = "tls: " + lastOpenSslError();
        return false;
    }
    tlsContext_ = std::make_unique<asio::ssl::context>(context);
    // The system's store; OpenSSL also honours SSL_CERT_FILE and SSL_CERT_DIR.
    // A store that is missing or unreadable is not a failure here (nothing
    // would verify); only running out of memory is.
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
        error = "tls: loading the trusted certificates: " + lastOpenSslError();
        return false;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        error = "tls: " + lastOpenSslError();
        return false;
    }
    tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(socket_, ssl);
    return true;
}

bool AsioTransport::open(Context& ctx, const std::string& hostname, const std::string& port, bool tls,
                         std::string& error) {
    const std::string where =
        hostname.find(':') != std::string::npos ? "[" + hostname + "]:" + port : hostname + ":" + port;
    std::vector<asio::ip::tcp::endpoint> endpoints;
    std::error_code notAnAddress;
    const auto address = asio::ip::make_address(hostname, notAnAddress);
    const bool isAddress = !notAnAddress;
    if (isAddress) {
        unsigned short number = 0;
        const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (failed != std::errc() || end != port.data() + port.size()) {
            error = "connect to " + where + ": invalid port";
            return false;
        }
        endpoints.emplace_back(address, number);
    } else if (!resolve(ctx, hostname, port, endpoints, error)) {
        return false;
    }

    std::error_code ec =
        await(&ctx, std::nullopt, nullptr, nullptr, [&](Done done) { asio::async_connect(socket_, endpoints, done); });
    if (ec) {
        error = "connect to " + where + ": " + describe(ec, &ctx);
        close();
        return false;
    }
    open_ = true;
    std::string why;
    if (!tune(why)) {
        error = "connect to " + where + ": " + why;
        close();
        return false;
    }
    if (!tls) return true;

    if (!startTls(why)) {
        error = "TLS handshake with " + where + ": " + why;
        close();
        return false;
    }
    SSL* ssl = tls_->native_handle();
    bool verifying;
    if (isAddress) {
        // An address literal: no SNI, and the certificate must name the address.
        verifying = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), hostname.c_str()) == 1;
    } else {
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        verifying = SSL_set_tlsext_host_name(ssl, hostname.c_str()) == 1 && SSL_set1_host(ssl, hostname.c_str()) == 1;
    }
    if (!verifying) {
        error = "TLS handshake with " + where + ": cannot verify the certificate for " + hostname;
        close();
        return false;
    }
    ec = await(&ctx, std::nullopt, nullptr, nullptr, [&](Done done) {
        tls_->async_handshake(asio::ssl::stream_base::client, [done](std::error_code e) { done(e, 0); });
    });
    if (ec) {
        error = "TLS handshake with " + where + ": " + describe(ec, &ctx);
        close();
        return false;
    }
    return true;
}

bool AsioTransport::write(Context* ctx, std::optional<Clock::time_point> limit, const void* bytes, std::size_t n,
                          std::string& error) {
    if (!open_) {
        error = "use of closed network connection";
        return false;
    }
    std::error_code ec = await(ctx, limit, nullptr, nullptr, [&](Done done) {
        if (tls_) {
            asio::async_write(*tls_, asio::buffer(bytes, n), done);
        } else {
            asio::async_write(socket_, asio::buffer(bytes, n), done);
        }
    });
    if (ec) {
        error = describe(ec, ctx);
        close();
        return false;
    }
    return true;
}

bool AsioTransport::fill(Context* ctx, std::optional<Clock::time_point> limit, Context* stop, std::string& error) {
    if (!open_) {
        error = "use of closed network connection";
        return false;
    }
    if (buffer_.end == ReadBuffer::capacity) buffer_.compact();
    auto space = asio::buffer(buffer_.data.get() + buffer_.end, ReadBuffer::capacity - buffer_.end);
    std::size_t got = 0;
    std::error_code ec = await(ctx, limit, stop, &got, [&](Done done) {
        if (tls_) {
            tls_->async_read_some(space, done);
        } else {
            socket_.async_read_some(space, done);
        }
    });
    if (ec) {
        error = describe(ec, ctx);
        if (stop_ != Stop::stopped) close();
        return false;
    }
    buffer_.end += got;
    return true;
}

std::unique_ptr<Transport> Transport::make() { return std::make_unique<AsioTransport>(); }

}  // namespace tarnel::ws
