#pragma once
// OpenSSL keeps the reason of a failed call in a per-thread queue.

#include <openssl/err.h>

#include <string>

namespace tarnel::ws {

// The reason of the failure the last OpenSSL call on this thread had.
inline std::string lastOpenSslError() {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

}  // namespace tarnel::ws
