#include "app/fatal.hpp"

#include <cstdlib>

#include "lib/sys/write.hpp"
#include "lib/text/controls.hpp"

namespace tarnel::app {

std::string fatalLine(std::time_t when, std::string_view message) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    std::string line(stamp, n);
    // Dial errors quote what a server sent (a redirect's host, a header), and
    // no server may put a control sequence on the user's terminal.
    text::appendSanitized(line, message);
    line += '\n';
    return line;
}

void fatal(std::string_view message) {
    // The terminal the monitor gave back may not read (a frozen window): the
    // line waits a moment for it, then the process ends all the same.
    sys::writeAllWithin(2, fatalLine(std::time(nullptr), message), std::chrono::milliseconds(300));
    std::_Exit(1);
}

}  // namespace tarnel::app
