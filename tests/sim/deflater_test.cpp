/*
 * Feeds a varied batch of messages through Deflater and reads each back with a raw zlib inflate
 * set up as a permessage-deflate receiver. It checks that every message round-trips and that the
 * total on the wire stays below the plain size. It also checks that keeping the window across
 * messages makes a repeated message several times shorter, and that dropping it makes equal
 * messages encode to equal bytes.
 */
#include "tarnel-sim/server/deflater.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace tarnel::sim::server {
namespace {

// The receiving side as permessage-deflate has it, on zlib: the tail put
// back, a raw inflate whose window lives from message to message.
class Receiver {
public:
    explicit Receiver(int windowBits) { inflateInit2(&z_, -windowBits); }
    ~Receiver() { inflateEnd(&z_); }

    std::string take(std::string payload) {
        // The four bytes 00 00 FF FF are the empty stored block that permessage-deflate strips
        // from each message's tail; putting them back lets inflate finish the sync flush.
        payload.append("\0\0\xFF\xFF", 4);
        z_.next_in = reinterpret_cast<Bytef*>(payload.data());
        z_.avail_in = static_cast<uInt>(payload.size());
        std::string out;
        char buf[65536];
        do {
            z_.next_out = reinterpret_cast<Bytef*>(buf);
            z_.avail_out = sizeof buf;
            const int rc = inflate(&z_, Z_SYNC_FLUSH);
            EXPECT_TRUE(rc == Z_OK || rc == Z_BUF_ERROR) << rc;
            if (rc != Z_OK && rc != Z_BUF_ERROR) break;
            out.append(buf, sizeof buf - z_.avail_out);
        } while (z_.avail_in > 0 || z_.avail_out == 0);
        return out;
    }

private:
    z_stream z_{};
};

std::vector<std::string> messages() {
    std::mt19937_64 rng(5);
    std::vector<std::string> m;
    for (int i = 0; i < 200; ++i) {
        m.push_back(R"({"channel":"pools","type":"update","data":{"asset":"BTC.BTC","balance_rune":")" +
                    std::to_string(rng()) + R"("}})");
    }
    // An empty message, a megabyte of random bytes, a long run of one letter and the first message
    // again probe the edges of the encoder.
    m.push_back("");
    std::string noise(1 << 20, '\0');  // incompressible: the fixed code spends 9 bits on most bytes
    for (char& c : noise) c = static_cast<char>(rng());
    m.push_back(noise);
    m.push_back(std::string(300000, 'a'));
    m.push_back(m.front());
    return m;
}

TEST(Deflater, ZlibReadsBackEveryMessage) {
    struct Case {
        const char* name;
        bool keepWindow;
        int windowBits;
        int inflateBits;  // the window the receiver keeps
    };
    for (const Case c : {Case{"window kept", true, 15, 15}, Case{"each message alone", false, 15, 15},
                         Case{"a window of 2^9", true, 9, 9}}) {
        SCOPED_TRACE(c.name);
        Deflater deflater(c.keepWindow, c.windowBits);
        Receiver receiver(c.inflateBits);
        std::size_t wire = 0, plain = 0;
        for (const std::string& m : messages()) {
            std::string out = "prefix";  // compress appends
            ASSERT_TRUE(deflater.compress(m, out));
            ASSERT_EQ(out.substr(0, 6), "prefix");
            EXPECT_EQ(receiver.take(out.substr(6)), m);
            wire += out.size() - 6;
            plain += m.size();
        }
        // Even with the noise costing more than its own size, the total still has to come out
        // smaller.
        EXPECT_LT(wire, plain);
    }
}

TEST(Deflater, TheWindowCarriesRepeatsAcrossMessages) {
    const std::string m = R"({"channel":"inbound","type":"update","data":{"chain":"BTC","halted":false}})";
    Deflater kept(true, 15), alone(false, 15);
    std::string first, second, third, fourth;
    kept.compress(m, first);
    kept.compress(m, second);
    alone.compress(m, third);
    alone.compress(m, fourth);
    EXPECT_LT(second.size() * 3, first.size()) << "a repeat is a few back-references";
    EXPECT_EQ(third, fourth) << "without the window every message is encoded the same";
}

}  // namespace
}  // namespace tarnel::sim::server
