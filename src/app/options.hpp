#pragma once
// The command line: options, usage text and the version line.

#include <optional>
#include <string>
#include <vector>

namespace tarnel::app {

// The public endpoint is configuration; this placeholder host is what a plain
// start dials.
inline constexpr const char* defaultURL = "wss://tarnel.mossgrove.example/tarnel";
inline constexpr const char* defaultChannels = "swaps,pools,inbound,mempool,mimir";

struct Options {
    std::string url = defaultURL;
    std::string channels = defaultChannels;
    bool raw = false;
    bool version = false;
};

// Parses the arguments after the program name. A help request or a
// command-line error has already been written to `err` (the message line,
// then the usage text) when the result carries an exit status instead.
struct Parsed {
    Options options;
    std::optional<int> exitStatus;
};
Parsed parseCommandLine(const std::vector<std::string>& args, std::string& err);

// The whole usage text, every line ending in a newline.
std::string usageText();

// "mossgrove-tarnel 1.0.0\n"
std::string versionLine();

}  // namespace tarnel::app
