#include <algorithm>

#include "screens/banner.hpp"
#include "screens/channel_bar.hpp"
#include "screens/detail.hpp"
#include "screens/footer.hpp"
#include "screens/list.hpp"
#include "screens/pane_text.hpp"
#include "screens/screens.hpp"
#include "screens/status.hpp"

namespace tarnel::screens {

std::string View(const monitor::model& m) {
    // No size yet: nothing can be laid out. Output that is not a terminal
    // never gets one.
    if (m.width == 0) return "starting...";
    if (m.showHelp) return viewHelp(m);

    const style::Profile profile = m.profile();
    const monitor::Visible visible = m.filtered();
    const std::string separator = separatorLine(m.width, profile);
    const Pane pane = openPane(m, visible);
    const std::int64_t rows = listRows(m.height, pane.budget);
    // The pane's text is kept only while the pane is open.
    if (!m.showDetail) forgetPaneText();

    std::string out;
    // The header and footer take a few hundred bytes; list rows are cut to
    // the width and carry their styling sequences besides (a line has a
    // dozen or so), and the pane's lines are about as wide.
    const auto lines = std::min(static_cast<std::size_t>(rows), visible.size()) +
                       static_cast<std::size_t>(std::max<std::int64_t>(pane.budget, 0));
    out.reserve(1024 + 3 * separator.size() + static_cast<std::size_t>(rows) +
                lines * static_cast<std::size_t>(std::max<std::int64_t>(m.width, 0) + 160));
    appendBanner(out, profile);
    appendStatusLine(out, m, m.clock.steady(), profile);
    appendChannelBar(out, m, profile);
    appendKeyHint(out, profile);
    out += separator;
    if (m.showDetail) {
        appendDetail(out, m, visible, pane, rows, separator, profile);
    } else {
        appendListWindow(out, visible, rows, m.offset, m.width);
    }
    out += separator;
    appendFooter(out, m, visible.size(), profile);
    return out;
}

}  // namespace tarnel::screens
