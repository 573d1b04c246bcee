/*
 * Checks that a time mark is read back as the value it was written with, that only its exact form
 * is taken for a mark, and that a replay source uses the marks between recorded lines to time them
 * without ever sending a mark.
 */
#include "tarnel-sim/network/time_mark.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tarnel-sim/network/source.hpp"

namespace tarnel::sim::network {
namespace {

TEST(TimeMark, WrittenAsItIsRead) {
    // Zero and UINT64_MAX test both ends of the range, so the widest number must fit as well.
    for (const std::uint64_t ms : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{1234567}, UINT64_MAX}) {
        std::string line;
        appendTimeMark(line, ms);
        // appendTimeMark ends the line with a newline, but readTimeMark is given the line without
        // it.
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        // got starts at 1 rather than 0, so reading back the mark for 0 shows that readTimeMark
        // really wrote to it.
        std::uint64_t got = 1;
        EXPECT_TRUE(readTimeMark(line, got)) << line;
        EXPECT_EQ(got, ms);
    }
}

TEST(TimeMark, OnlyTheExactFormIsAMark) {
    // Each entry differs from a mark by one thing, such as a missing or signed number, a leading
    // zero, a fraction, a space, trailing text, an extra or earlier key, a number too big for 64
    // bits, or no object at all.
    const char* notMarks[] = {
        "{\"elapsed_ms\":}",
        "{\"elapsed_ms\":-1}",
        "{\"elapsed_ms\":012}",
        "{\"elapsed_ms\":1.5}",
        "{\"elapsed_ms\": 12}",
        "{\"elapsed_ms\":12} ",
        "{\"elapsed_ms\":12,\"channel\":\"swaps\"}",
        "{\"elapsed_ms\":99999999999999999999}",
        "{\"channel\":\"swaps\",\"elapsed_ms\":1}",
        "elapsed_ms",
    };
    for (const char* line : notMarks) {
        std::uint64_t got = 0;
        EXPECT_FALSE(readTimeMark(line, got)) << line;
    }
}

struct Sent {
    std::string line;
    double at;
};

// Writes the text to a temporary file and gathers every line the replay source sends on all
// channels, with the time it gave each one.
std::vector<Sent> replay(const std::string& text) {
    const std::string path = ::testing::TempDir() + "time_mark_test.jsonl";
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    auto source = replaySource(path, allChannels, error);
    EXPECT_TRUE(source) << error;
    std::vector<Sent> sent;
    std::string line;
    double at = 0;
    while (source && source->next(line, at)) sent.push_back({line, at});
    return sent;
}

TEST(TimeMark, ReplayKeepsTheRecordedPace) {
    const std::string a = R"({"channel":"pools","type":"update","data":{}})";
    const std::string b = R"({"channel":"mimir","type":"set","data":{}})";
    struct Case {
        const char* name;
        std::string file;
        std::vector<Sent> sent;  // at: 20 a second of recorded time
    };
    // Without marks, the blank line still moves time on, so b comes at 3. A mark of 1500 ms is 1.5
    // s, which is 30 at 20 a second. When a mark of 0 follows one of 2000, the recording goes on
    // from 40, so the next 500 ms gives 40 + 10 = 50.
    const Case cases[] = {
        {"without marks, one line after another", a + "\n\n" + b + "\n", {{a, 1}, {b, 3}}},
        {"marks give each envelope its time, and are never sent",
         "{\"elapsed_ms\":0}\n" + a + "\n" + a + "\n{\"elapsed_ms\":1500}\n" + b + "\n",
         {{a, 0}, {a, 0}, {b, 30}}},
        {"a recording appended to another goes on from where it ended",
         "{\"elapsed_ms\":2000}\n" + a + "\n{\"elapsed_ms\":0}\n" + b + "\n{\"elapsed_ms\":500}\n" + a + "\n",
         {{a, 40}, {b, 40}, {a, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = replay(c.file);
        ASSERT_EQ(sent.size(), c.sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].line, c.sent[i].line) << i;
            EXPECT_DOUBLE_EQ(sent[i].at, c.sent[i].at) << i;
        }
    }
}

}  // namespace
}  // namespace tarnel::sim::network
