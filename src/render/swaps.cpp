#include "render/channels.hpp"

namespace tarnel::render {

// Until swap payloads are decoded, swaps events show the fallback body and
// leave the pair memory alone.
std::string swapsBody(SwapPairs&, std::string_view, std::string_view data, style::Profile) {
    return fallbackBody(data);
}

}  // namespace tarnel::render
