#include "render/channels.hpp"
#include "render/styles.hpp"

#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::render {

void snapshotBody(std::string& out, style::Profile profile) { dimStyle.renderTo(out, "snapshot received", profile); }

// The cut counts bytes and may split a character; scrubbing comes after it so
// that a replacement character is never split.
void fallbackBody(std::string& out, std::string_view data) { text::appendSanitized(out, text::cutBytes(data, 80)); }

}  // namespace tarnel::render
