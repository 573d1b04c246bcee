#pragma once
// One client of the simulated feed, from its request head to the closing
// handshake, on the server's single Asio thread: the upgrade, then a pump
// that writes events as fast as the client reads or at the configured rate,
// and a reader that answers pings and closes.

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tarnel-sim/network/filter.hpp"
#include "tarnel-sim/network/source.hpp"
#include "tarnel-sim/server/deflater.hpp"
#include "tarnel-sim/server/live.hpp"
#include "tarnel-sim/server/recording.hpp"
#include "tarnel-sim/server/upgrade.hpp"

namespace tarnel::sim::server {

struct Settings {
    std::string path = "/tarnel";
    std::uint64_t seed = 1;
    double rate = 20;                             // events a second of the whole feed; 0: as fast as the client reads
    std::uint64_t count = 0;                      // close with 1000 after this many events; 0: never
    std::string replay;                           // a file of envelopes to send instead of the network
    std::function<void(const std::string&)> log;  // one line about a client
    RecordingCache* recordings = nullptr;         // bounded streams kept for the next client
    std::size_t keepBytes = RecordingCache::defaultCap;  // the recordings' cap, for the server's cache
    Live* live = nullptr;                                // a feed relayed as it arrives, instead of a source
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(asio::ip::tcp::socket socket, const Settings& settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();

    // Ends the connection with 1001 (the server is going away).
    void goAway();

    // Sends an envelope of the relayed feed, when the client asked for its
    // channel.
    void relay(std::string_view envelope);

private:
    enum class State { handshake, open, closing, closed };
    using Clock = std::chrono::steady_clock;

    void readHead();
    void upgrade();
    void readFrames();
    void handleFrames();
    void pump();
    bool nextEvent();
    bool sendEvent();
    bool frameEvent(std::string_view envelope);
    void flush();
    void sendClose(int code, std::string_view reason);
    void answerClose(std::string_view payload);
    void shutdown();
    void finish();
    void dropRecording();
    void say(const std::string& line) const;

    asio::ip::tcp::socket socket_;
    const Settings& settings_;
    std::string peer_;
    asio::steady_timer pace_;
    asio::steady_timer deadline_;
    State state_ = State::handshake;

    std::string in_;
    std::unique_ptr<unsigned char[]> chunk_;

    std::unique_ptr<network::Source> source_;
    std::optional<network::ChannelFilter> relayed_;  // what of a relayed feed the client asked for
    StreamKey key_;                                  // the channels and compression agreed
    std::shared_ptr<const Recording> played_;        // served from a recording, at playedAt_
    Recording::Cursor playedAt_;
    std::string_view playedFrame_;      // the next frame from the recording
    bool recording_ = false;            // what this connection sends is recorded for the next one
    std::optional<Deflater> deflater_;  // absent when the frames come from a recording
    std::string event_;                 // the next envelope, read from the source and not yet sent
    double eventAt_ = 0;
    bool haveEvent_ = false;
    bool pacing_ = false;  // the pace timer is armed
    Clock::time_point started_;
    std::uint64_t sent_ = 0;

    std::string pending_;  // whole frames waiting for the socket
    std::string writing_;  // the frames being written now
    std::string compressed_;
    bool writeBusy_ = false;
    bool closeAfterWrite_ = false;
};

}  // namespace tarnel::sim::server
