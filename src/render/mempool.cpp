#include "render/channels.hpp"

namespace tarnel::render {

// Until transactions are decoded, mempool events show the fallback body and
// are never noise.
std::string mempoolBody(std::string_view data, bool&, style::Profile) { return fallbackBody(data); }

}  // namespace tarnel::render
