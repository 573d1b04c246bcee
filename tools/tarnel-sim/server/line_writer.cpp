/*
 * Appends whole lines with write(2), keeping the file's size and line count itself rather than
 * asking the system again. open works out how long an existing file is and whether its last byte
 * is a line feed. write refuses anything past the cap, retries short writes and EINTR, and on
 * failure cuts the file back to size_. A full or failed outcome is kept in stopped_ and returned
 * by every later call.
 */
#include "tarnel-sim/server/line_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnel::sim::server {

LineWriter::LineWriter(int fd, bool owned, std::string name, std::uint64_t size, std::uint64_t cap, bool newlineFirst)
    : fd_(fd), owned_(owned), name_(std::move(name)), size_(size), cap_(cap), newlineFirst_(newlineFirst) {}

LineWriter::~LineWriter() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

std::unique_ptr<LineWriter> LineWriter::open(const std::string& path, std::uint64_t cap, std::string& error) {
    // Read as well, to see how the file ends; a file we may only write to
    // is taken as ending in a line feed.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // A write-only descriptor makes the pread below fail, so last stays '\n' and no line feed is
    // put first.
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "record " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    std::uint64_t size = 0;
    bool newlineFirst = false;
    // A pipe, a terminal or an empty file starts at size 0 with no leading line feed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size = static_cast<std::uint64_t>(st.st_size);
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1) newlineFirst = last != '\n';
    }
    return std::make_unique<LineWriter>(fd, true, path, size, cap, newlineFirst);
}

LineWriter::Outcome LineWriter::fail(const std::string& what, int error) {
    stopped_ = Outcome::failed;
    error_ = "record " + name_ + ": " + what + ": " + std::strerror(error) + "; " + std::to_string(lines_) +
             " lines written before it (" + std::to_string(size_) + " bytes in the file), each whole";
    return stopped_;
}

LineWriter::Outcome LineWriter::write(std::string_view lines) {
    if (stopped_ != Outcome::written) return stopped_;
    // Counted before the leading line feed is added, so that feed is not taken as a line.
    const auto count = static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    if (newlineFirst_) {
        joined_.assign(1, '\n');
        joined_ += lines;
        lines = joined_;
    }
    // Testing lines.size() first keeps cap_ - lines.size() from wrapping. With cap 100, size 90
    // and 20 bytes, 90 > 80 gives full. A leading line feed counts toward the cap.
    if (lines.size() > cap_ || size_ > cap_ - lines.size()) {
        stopped_ = Outcome::full;
        error_ = "record " + name_ + ": the file reached -record-max (" + std::to_string(cap_) + " bytes) after " +
                 std::to_string(lines_) + " lines (" + std::to_string(size_) + " bytes)";
        return stopped_;
    }
    std::size_t done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A file that took no byte at all said so with 0 or an error; a
        // regular file that took a part says why at the next write.
        const int error = n < 0 ? errno : ENOSPC;
        // size_ does not yet include the leading line feed, so the cut also removes it and leaves
        // the file as it was before the call.
        if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
            return fail("write, then cutting the torn line", errno);
        }
        return fail("write", error);
    }
    // The leading line feed is written only once, after the first write that succeeds.
    newlineFirst_ = false;
    size_ += lines.size();
    lines_ += count;
    return Outcome::written;
}

}  // namespace tarnel::sim::server
