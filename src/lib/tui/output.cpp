/*
 * flush writes from sent_ onward until the queue is empty or the descriptor would block, so after
 * a partial write sent_ marks where the next flush resumes. finish makes one time-bounded last
 * attempt and always drops the rest.
 */
#include "lib/tui/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "lib/sys/write.hpp"

namespace tarnel::tui {

Output::State Output::flush() {
    // With no descriptor the queue is discarded, so idle() holds and flush returns done.
    if (fd_ < 0) drop();
    while (!idle()) {
        const ssize_t n = ::write(fd_, bytes_.data() + sent_, bytes_.size() - sent_);
        if (n >= 0) {
            sent_ += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return State::waiting;
        } else if (errno != EINTR) {
            drop();
            return State::failed;
        }
    }
    // Written out: the room stays for the next frame.
    bytes_.clear();
    sent_ = 0;
    return State::done;
}

bool Output::finish(std::chrono::milliseconds limit) {
    const bool ok = idle() || (fd_ >= 0 && sys::writeWithin(fd_, std::string_view(bytes_).substr(sent_), limit));
    drop();
    return ok;
}

void Output::drop() {
    bytes_.clear();
    sent_ = 0;
}

}  // namespace tarnel::tui
