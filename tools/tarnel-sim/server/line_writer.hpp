#pragma once
// Appends whole lines to a file, never a torn one, up to a size. A recording
// is read back line by line; a line cut short by a full disk would be sent
// to a client as a message that is not an envelope, so a write that fails
// part way is taken back: the file is cut to the end of the last whole line
// and the writer stops. A write that would take the file past its cap is not
// made, and the writer stops too.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnel::sim::server {

class LineWriter {
public:
    enum class Outcome { written, full, failed };

    // Writes to fd, a file `size` bytes long already, up to cap bytes in
    // all; name is the file's, for messages. Closes fd at the end when it
    // owns it. After an existing file's last byte if that is no line feed,
    // the first write puts one, so that a line torn by some earlier writer
    // stays on its own.
    LineWriter(int fd, bool owned, std::string name, std::uint64_t size, std::uint64_t cap, bool newlineFirst = false);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Opens path for appending (made when missing), or returns null with
    // "record <path>: <reason>" in error.
    static std::unique_ptr<LineWriter> open(const std::string& path, std::uint64_t cap, std::string& error);

    // Writes lines (whole lines, each ending in a line feed) with one write
    // when the system takes it so. full: they would pass the cap, nothing
    // is written. failed: the system refused them (a full disk, a closed
    // descriptor), the file is as it was before the call, and error() says
    // why. After either, every later call gives the same outcome.
    Outcome write(std::string_view lines);

    const std::string& error() const { return error_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t cap() const { return cap_; }
    std::uint64_t lines() const { return lines_; }

private:
    Outcome fail(const std::string& what, int error);

    int fd_;
    bool owned_;
    std::string name_;
    std::uint64_t size_;
    std::uint64_t cap_;
    bool newlineFirst_;
    std::uint64_t lines_ = 0;
    Outcome stopped_ = Outcome::written;
    std::string error_;
    std::string joined_;  // the line feed put first, with the lines
};

}  // namespace tarnel::sim::server
