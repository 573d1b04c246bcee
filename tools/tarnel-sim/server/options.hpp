#pragma once
// tarnel-sim's command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::sim::server {

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8787;
    std::uint64_t seed = 1;
    double rate = 20;
    std::uint64_t count = 0;
    std::string replay;
    std::size_t keep = std::size_t{256} << 20;  // bytes of recordings
    bool quiet = false;
    std::string upstream;                            // a real feed to relay instead
    std::string record;                              // where to record the upstream's envelopes
    std::size_t recordMax = std::size_t{256} << 20;  // bytes the recording may reach
};

struct ParsedOptions {
    Options options;
    int exitStatus = -1;  // -1: go on; otherwise stop with it
};

// Writes the usage text (for -help, or after an error line) into err.
ParsedOptions parseOptions(const std::vector<std::string>& args, std::string& err);

}  // namespace tarnel::sim::server
