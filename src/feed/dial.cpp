#include "feed/dial.hpp"

#include "feed/version.hpp"

namespace tarnel::feed {

ws::DialOptions connectionOptions(bool compress) { return ws::DialOptions{userAgent(), compress}; }

const ws::DialOptions& dialOptions() {
    static const ws::DialOptions options = connectionOptions(true);
    return options;
}

}  // namespace tarnel::feed
