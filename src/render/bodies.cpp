#include "render/channels.hpp"
#include "render/styles.hpp"

#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"

namespace tarnel::render {

std::string snapshotBody(style::Profile profile) { return dimStyle.render("snapshot received", profile); }

// The cut counts bytes and may split a character; scrubbing comes after it so
// that a replacement character is never split.
std::string fallbackBody(std::string_view data) { return text::sanitize(text::cutBytes(data, 80)); }

}  // namespace tarnel::render
