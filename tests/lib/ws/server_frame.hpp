#pragma once
// An unmasked frame as a server writes it, built by hand rather than by the
// code under test: first byte (FIN, RSV, opcode), length, payload.

#include <string>
#include <string_view>

namespace tarnel::ws::testing {

inline std::string serverFrame(unsigned char first, std::string_view payload) {
    std::string out(1, static_cast<char>(first));
    if (payload.size() < 126) {
        out += static_cast<char>(payload.size());
    } else {
        out += static_cast<char>(126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xFF);
    }
    out += payload;
    return out;
}

}  // namespace tarnel::ws::testing
