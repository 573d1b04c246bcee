#pragma once
// What the tests against live servers share.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/context/context.hpp"
#include "lib/ws/conn.hpp"

namespace tarnel::ws::testing {

inline DialOptions options(bool compress) { return DialOptions{"mossgrove-tarnel/1.0.0", compress}; }

// Dials with a fresh background-derived context; a failed dial fails the test.
inline std::unique_ptr<Conn> mustDial(const std::string& url, bool compress = true) {
    auto ctx = Context::withCancel(Context::background());
    DialResult result = dial(*ctx, url, options(compress));
    EXPECT_TRUE(result.conn) << result.error;
    return std::move(result.conn);
}

// Dials and returns the error ("" when the dial succeeded).
inline std::string dialError(const std::string& url, bool compress = true) {
    auto ctx = Context::withCancel(Context::background());
    DialResult result = dial(*ctx, url, options(compress));
    if (result.conn) {
        EXPECT_EQ(result.error, "");
        return "";
    }
    return result.error;
}

// The feed server's message(i).
inline std::string feedMessage(int i) {
    return R"({"channel":"swaps","type":"update","seq":)" + std::to_string(i) + R"(,"data":")" +
           std::string(static_cast<std::size_t>(i % 300), "abcdefghij"[i % 10]) + "\"}";
}

}  // namespace tarnel::ws::testing
