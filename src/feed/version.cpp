/*
 * Builds the User-Agent text: program name, slash, version.
 */
#include "feed/version.hpp"

namespace tarnel::feed {

std::string userAgent() {
    std::string ua(programName);
    ua += '/';
    ua += appVersion;
    return ua;
}

}  // namespace tarnel::feed
