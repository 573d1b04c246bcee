#include "render/channels.hpp"

namespace tarnel::render {

// Until inbound payloads are decoded, inbound events show the fallback body.
std::string inboundBody(std::string_view, std::string_view data, style::Profile) { return fallbackBody(data); }

}  // namespace tarnel::render
