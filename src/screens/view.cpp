#include <algorithm>

#include "screens/pieces.hpp"
#include "screens/screens.hpp"

namespace tarnel::screens {

std::string View(const monitor::model& m) {
    // No size yet: nothing can be laid out. Output that is not a terminal
    // never gets one.
    if (m.width == 0) return "starting...";
    if (m.showHelp) return viewHelp(m);

    const style::Profile profile = m.profile();
    const monitor::Visible visible = m.filtered();
    const std::string separator = separatorLine(m.width, profile);
    const std::int64_t rows = listRows(m.height, paneBudget(m, visible));

    std::string out;
    // The header and footer take a few hundred bytes; list rows are cut to
    // the width.
    const auto shown = std::min(static_cast<std::size_t>(rows), visible.size());
    out.reserve(1024 + 2 * separator.size() + static_cast<std::size_t>(rows) +
                shown * static_cast<std::size_t>(std::max<std::int64_t>(m.width, 0)));
    appendBanner(out, profile);
    appendStatusLine(out, m, m.clock.steady(), profile);
    appendChannelBar(out, m, profile);
    appendKeyHint(out, profile);
    out += separator;
    // The detail section will take this place while the pane is open.
    appendListWindow(out, visible, rows, m.offset, m.width);
    out += separator;
    appendFooter(out, m, visible.size(), profile);
    return out;
}

}  // namespace tarnel::screens
