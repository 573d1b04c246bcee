#pragma once
// The bytes on their way to the screen. A frame goes into the queue whole
// and leaves it as fast as the terminal takes it: on a non-blocking
// descriptor a write takes what fits and the rest waits, so the loop that
// owns the queue goes on hearing keys and signals while the terminal does
// not read; the next frame is made only once the last one is out, so the
// queue never holds more than one. (On a blocking descriptor, an output
// that is no terminal, a write takes everything.)

#include <chrono>
#include <cstddef>
#include <string>

namespace tarnel::tui {

class Output {
public:
    enum class State {
        done,     // nothing waits
        waiting,  // the descriptor takes no more for now
        failed,   // the descriptor failed: what waited is dropped
    };

    // Where the bytes go from now on; -1 drops them.
    void setFd(int fd) { fd_ = fd; }
    int fd() const { return fd_; }

    // The queue, to append to.
    std::string& queue() { return bytes_; }
    bool idle() const { return bytes_.size() == sent_; }

    // Writes what the descriptor takes now.
    State flush();
    // Writes for at most `limit`, then forgets what did not go: the way
    // out, which a terminal that does not read must not hold up. True when
    // everything went.
    bool finish(std::chrono::milliseconds limit);
    // Forgets what did not go.
    void drop();

private:
    int fd_ = -1;
    std::string bytes_;
    std::size_t sent_ = 0;  // of bytes_, those written
};

}  // namespace tarnel::tui
