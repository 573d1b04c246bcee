#include "render/channels.hpp"

namespace tarnel::render {

// Until pool payloads are decoded, pools events show the fallback body.
std::string poolsBody(std::string_view, std::string_view data, style::Profile) { return fallbackBody(data); }

}  // namespace tarnel::render
