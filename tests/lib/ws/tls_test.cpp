// wss against a certificate authority made for the test with the openssl
// command and handed to the client through SSL_CERT_FILE.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "lib/ws/conn.hpp"
#include "live.hpp"
#include "server_process.hpp"

namespace tarnel::ws {
namespace {

using testing::dialError;
using testing::feedMessage;
using testing::mustDial;
using testing::ServerProcess;

// Builds one test certificate authority and two server certificates signed by it, once for the
// whole suite, in a temporary directory. Each test chooses whether the client trusts that
// authority and which certificate the feed_server presents.
class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp overwrites the XXXXXX in place, so templ holds the real directory name once it
        // returns.
        char templ[] = "/tmp/tarnel-ws-tls-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        // Each key is a P-256 EC key written without a passphrase (-nodes), so the server can load
        // it unprompted.
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // set -e ends the script at the first failing command, and exec 2> sends the stderr of
        // every later command to openssl.log, which the failure message below points to.
        std::string script =
            "set -e; cd " + dir_ + "; exec 2>openssl.log\n" + "openssl req -x509 " + ec +
            " -keyout ca.key -out ca.pem -days 2 -subj '/CN=tarnel test CA'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign\n";
        // "name" is for localhost only, "ip" for 127.0.0.1 only.
        for (auto [leaf, san] : {std::pair{"name", "DNS:localhost"}, std::pair{"ip", "IP:127.0.0.1"}}) {
            std::string l = leaf;
            // The leaf's signing request; its CN does not matter, since verification matches the
            // host against the subjectAltName added next.
            script +=
                "openssl req " + ec + " -keyout " + l + ".key -out " + l + ".csr -subj '/CN=tarnel test server'\n";
            script +=
                "printf 'subjectAltName=" + std::string(san) + "\\nextendedKeyUsage=serverAuth\\n' > " + l + ".ext\n";
            // -CAcreateserial writes the serial file on the first signing and reuses it for the
            // second leaf.
            script += "openssl x509 -req -in " + l + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out " + l +
                      ".pem -extfile " + l + ".ext\n";
        }
        // std::system returns 0 only when the shell exits with status 0, so any openssl failure
        // fails the whole suite here.
        ASSERT_EQ(std::system(script.c_str()), 0) << "see " << dir_ << "/openssl.log";
    }

    // Removes the keys and certificates together with the directory after the last test.
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // Unset after every test, so a test that never calls trustTestAuthority, such as
    // UnknownAuthorityIsRefused, does not inherit trust from an earlier one.
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // The last argument 1 overwrites any SSL_CERT_FILE already set in the environment.
    static void trustTestAuthority() { setenv("SSL_CERT_FILE", (dir_ + "/ca.pem").c_str(), 1); }

    // Server arguments for one leaf: "name" or "ip" picks the matching .pem and .key pair made in
    // SetUpTestSuite.
    static std::vector<std::string> serve(const std::string& leaf) {
        return {"--cert", dir_ + "/" + leaf + ".pem", "--key", dir_ + "/" + leaf + ".key"};
    }

    // inline static lets SetUpTestSuite, the tests and TearDownTestSuite share the path without an
    // out-of-class definition.
    static inline std::string dir_;
};

TEST_F(Tls, TrustedCertificateIsAccepted) {
    trustTestAuthority();
    ServerProcess server("feed_server", serve("name"));
    // Dialled as localhost, so the "name" certificate's DNS:localhost entry matches and SNI
    // carries the name, which the server reports as a line.
    auto conn = mustDial(server.url("/stream?count=200", "wss", "localhost"));
    ASSERT_TRUE(conn);
    EXPECT_EQ(server.lineStartingWith("sni"), "sni localhost");
    conn->setReadLimit(1 << 20);
    auto ctx = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(conn->read(*ctx, type, payload, error)) << error;
        ASSERT_EQ(payload, feedMessage(i));
    }
    conn->close(1000, "");
    EXPECT_EQ(server.lineStartingWith("closed"), "closed 1000 ");
}

// A stop cancels the pending read under TLS too, and the session it leaves
// still carries the close.
TEST_F(Tls, AStoppedReadStillClosesInKind) {
    trustTestAuthority();
    ServerProcess server("feed_server", serve("name"));
    auto conn = mustDial(server.url("/silent", "wss", "localhost"));
    ASSERT_TRUE(conn);
    auto ctx = Context::withCancel(Context::background());
    auto stop = Context::withCancel(Context::background());
    std::string payload, error;
    MessageType type;
    ASSERT_TRUE(conn->read(*ctx, stop.get(), type, payload, error)) << error;
    ASSERT_EQ(payload, "hello");
    // The stop comes 200 ms later, from another thread, while the second read below is already
    // waiting for data.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop->cancel();
    });
    EXPECT_FALSE(conn->read(*ctx, stop.get(), type, payload, error));
    // Joined before the checks, so the thread is finished with stop before the test goes on.
    stopper.join();
    EXPECT_EQ(error, "read stopped");
    conn->close(1000, "");
    EXPECT_EQ(server.lineStartingWith("closed"), "closed 1000 ");
}

// No trustTestAuthority here, so the client's store lacks the test authority and verification
// fails at the issuer.
TEST_F(Tls, UnknownAuthorityIsRefused) {
    ServerProcess server("feed_server", serve("name"));
    EXPECT_EQ(dialError(server.url("/", "wss", "localhost")),
              "failed to WebSocket dial: failed to send handshake request: TLS handshake with localhost:" +
                  std::to_string(server.port()) +
                  ": tls: certificate verify failed: unable to get local issuer certificate");
}

TEST_F(Tls, CertificateMustNameTheHost) {
    struct Case {
        const char* leaf;
        const char* host;
        const char* failure;  // nullptr: accepted
        const char* sni;
    };
    // Each certificate is tried against the kind of host it does not name, plus one case that
    // matches: a DNS name is never matched against an address, nor the reverse.
    const Case cases[] = {
        {"ip", "127.0.0.1", nullptr, "sni None"},  // an address is checked as an address, with no SNI
        {"name", "127.0.0.1", "IP address mismatch", "sni None"},
        {"ip", "localhost", "hostname mismatch", "sni localhost"},
    };
    trustTestAuthority();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + " certificate, dialled as " + c.host);
        ServerProcess server("feed_server", serve(c.leaf));
        std::string error = dialError(server.url("/silent", "wss", c.host));
        // A null failure means the dial must succeed, and dialError then returns an empty string.
        if (c.failure) {
            EXPECT_EQ(error, "failed to WebSocket dial: failed to send handshake request: TLS handshake with " +
                                 std::string(c.host) + ":" + std::to_string(server.port()) +
                                 ": tls: certificate verify failed: " + c.failure);
        } else {
            EXPECT_EQ(error, "");
        }
        // SNI is checked in every case, since the server sees the ClientHello even when the client
        // then refuses the certificate.
        EXPECT_EQ(server.lineStartingWith("sni"), c.sni);
    }
}

}  // namespace
}  // namespace tarnel::ws
