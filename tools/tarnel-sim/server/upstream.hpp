#pragma once
// A real feed, read with the program's own client (the same subscription
// URL, TLS checks and 1 MiB limit), every channel subscribed. Each envelope
// is appended to the recording, if there is one, as one line (time_mark.hpp
// says how its time is kept), and then handed on to be relayed. A lost feed
// is dialled again after 1 s, then 2, 4 and so on up to 30 s between tries,
// and the gap is logged. The recording ends when the file reaches its cap or
// a write fails; the reading ends with it.
//
// The reading runs on a thread of its own, so that neither the network nor
// the disk holds up the server's loop; the callbacks are called on it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/context/context.hpp"
#include "lib/ws/conn.hpp"
#include "tarnel-sim/server/line_writer.hpp"

namespace tarnel::sim::server {

class Upstream {
public:
    struct Callbacks {
        std::function<void(const std::string&)> log;                 // one line about the upstream
        std::function<void(std::string envelope)> relay;             // an envelope as it came
        std::function<void(bool failed, const std::string&)> ended;  // the recording ended, and why
    };

    // writer may be null: the feed is relayed, not recorded.
    Upstream(std::string base, std::unique_ptr<LineWriter> writer);
    ~Upstream();
    Upstream(const Upstream&) = delete;
    Upstream& operator=(const Upstream&) = delete;

    // The first dial, on the caller's thread: false with the dial's message
    // ("failed to WebSocket dial: ...") in error. A feed that cannot be
    // reached at the start is not tried again.
    bool dial(std::string& error);

    // Reads the connection the first dial opened, on the reading thread.
    void start(Callbacks callbacks);

    // Ends the reading soon (a read in progress at once, the connection
    // closed with 1000), from any thread; join() waits for it.
    void stop();
    void join();

private:
    void run();
    // Reads until the connection is lost; false when the reading is over.
    bool readAll();
    LineWriter::Outcome record(const std::string& message);
    // Waits out the back-off; false when stopped meanwhile.
    bool wait(std::chrono::seconds delay);

    std::string base_;
    std::string url_;
    std::unique_ptr<LineWriter> writer_;
    std::shared_ptr<context::Context> stop_;
    std::unique_ptr<ws::Conn> conn_;
    Callbacks callbacks_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;

    std::chrono::steady_clock::time_point begun_;
    bool marked_ = false;
    std::uint64_t lastMark_ = 0;
    std::string line_;
};

}  // namespace tarnel::sim::server
