/*
 * Exercises LineWriter, which appends lines to a record file under a byte cap. A line that would
 * pass the cap stops the writer for good. A file that ends mid-line gets a newline before new
 * lines. Open and write failures leave an error text naming the path. A write the system takes
 * only in part is taken back, so the file holds whole lines only.
 */
#include "tarnel-sim/server/line_writer.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

namespace tarnel::sim::server {
namespace {

// Tests unlink or truncate these paths first, so a file already there does not change the sizes
// they expect.
std::string tempPath(const char* name) { return ::testing::TempDir() + "line_writer_" + name; }

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LineWriter, WritesWholeLinesUpToTheCap) {
    const std::string path = tempPath("cap");
    ::unlink(path.c_str());
    std::string error;
    auto writer = LineWriter::open(path, 12, error);
    ASSERT_TRUE(writer) << error;
    EXPECT_EQ(writer->write("one\n"), LineWriter::Outcome::written);
    EXPECT_EQ(writer->write("two\n"), LineWriter::Outcome::written);
    // Four bytes more would make 12: still in.
    EXPECT_EQ(writer->write("six\n"), LineWriter::Outcome::written);
    // 12 bytes are in; two more would make 14, past the cap of 12, so the line is refused whole
    // and the writer reports full.
    EXPECT_EQ(writer->write("x\n"), LineWriter::Outcome::full);
    EXPECT_EQ(writer->error(), "record " + path + ": the file reached -record-max (12 bytes) after 3 lines (12 bytes)");
    // Stopped for good, even for what would fit.
    EXPECT_EQ(writer->write(""), LineWriter::Outcome::full);
    EXPECT_EQ(writer->lines(), 3u);
    writer.reset();
    EXPECT_EQ(contents(path), "one\ntwo\nsix\n");
}

TEST(LineWriter, AppendsAfterWhatTheFileHeld) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"an empty file", "", "new\n"},
        {"whole lines", "old\n", "old\nnew\n"},
        {"a torn last line stays on its own", "old\ntor", "old\ntor\nnew\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("append");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
        std::string error;
        auto writer = LineWriter::open(path, 1 << 20, error);
        ASSERT_TRUE(writer) << error;
        // size() starts at what the file already held, counted before any newline is added after a
        // torn tail.
        EXPECT_EQ(writer->size(), c.before.size());
        EXPECT_EQ(writer->write("new\n"), LineWriter::Outcome::written);
        // lines() counts only the lines this writer wrote, not those found in the file.
        EXPECT_EQ(writer->lines(), 1u);
        writer.reset();
        EXPECT_EQ(contents(path), c.after);
    }
}

TEST(LineWriter, AFileThatCannotBeOpenedSaysWhy) {
    std::string error;
    EXPECT_FALSE(LineWriter::open("/nonexistent/feed.jsonl", 100, error));
    EXPECT_EQ(error, "record /nonexistent/feed.jsonl: No such file or directory");
}

TEST(LineWriter, ARefusedWriteIsReportedAndTakesNothing) {
    struct Case {
        const char* name;
        int fd;
        const char* reason;
    };
    // /dev/full refuses every write with ENOSPC; a descriptor opened and closed at once gives
    // EBADF.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int closed = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::close(closed);
    const Case cases[] = {
        {"a full disk", full, "No space left on device"},
        {"a closed descriptor", closed, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineWriter writer(c.fd, false, "feed.jsonl", 0, 1 << 20);
        EXPECT_EQ(writer.write("line\n"), LineWriter::Outcome::failed);
        EXPECT_EQ(writer.error(), std::string("record feed.jsonl: write: ") + c.reason +
                                      "; 0 lines written before it (0 bytes in the file), each whole");
        // A failed writer stays failed: the second write is refused the same way.
        EXPECT_EQ(writer.write("line\n"), LineWriter::Outcome::failed);
    }
    ::close(full);
}

// A file size limit lets the system take part of a write and refuse the
// rest, as a disk does when it fills in the middle of a line.
TEST(LineWriter, ALineTornByTheDiskIsTakenBack) {
    const std::string path = tempPath("torn");
    ::unlink(path.c_str());
    std::string error;
    auto writer = LineWriter::open(path, 1 << 20, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_EQ(writer->write("first\nsecond\n"), LineWriter::Outcome::written);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would otherwise end the process when a write passes the limit; ignored, the write
    // fails with EFBIG, File too large.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 20 bytes: the 13 already written plus 7 of the new line fit, so the system takes part of the
    // line and refuses the rest.
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto outcome = writer->write("a line too long for the limit\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome, LineWriter::Outcome::failed);
    EXPECT_EQ(writer->error(), "record " + path +
                                   ": write: File too large; 2 lines written before it (13 bytes in the file), each "
                                   "whole");
    writer.reset();
    // The 7 bytes the system took are gone again: the file is back to the 13 bytes of two whole
    // lines.
    EXPECT_EQ(contents(path), "first\nsecond\n");
}

}  // namespace
}  // namespace tarnel::sim::server
