#include "render/channels.hpp"

namespace tarnel::render {

// Until mimir payloads are decoded, mimir events show the fallback body.
std::string mimirBody(std::string_view, std::string_view data, bool&) { return fallbackBody(data); }

}  // namespace tarnel::render
