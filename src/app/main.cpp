#include <signal.h>

#include <string>
#include <vector>

#include "app/interactive.hpp"
#include "app/options.hpp"
#include "app/raw.hpp"
#include "feed/channels.hpp"
#include "lib/sys/write.hpp"

int main(int argc, char** argv) {
    using namespace tarnel;

    // A reader that goes away (a closed pipe, a dropped socket) shows up as a
    // failed write, never as a signal that kills the process.
    signal(SIGPIPE, SIG_IGN);

    std::string err;
    const app::Parsed parsed = app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), err);
    if (parsed.exitStatus) {
        sys::writeAll(2, err);
        return *parsed.exitStatus;
    }
    const app::Options& options = parsed.options;
    if (options.version) {
        sys::writeAll(1, app::versionLine());
        return 0;
    }

    if (options.raw) return app::runRaw(options.url, feed::parseChannelList(options.channels));
    app::runInteractive(options.url, feed::parseChannelList(options.channels));
}
