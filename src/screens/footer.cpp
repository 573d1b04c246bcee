/*
 * Builds the footer line from the model's state: the error while there is one, the visible count,
 * new entries below when scrolled back, then the switches, each piece two blanks apart and styled
 * by itself. The filter's text follows its dim label unstyled, with a block cursor while it is
 * being edited.
 */
#include "screens/footer.hpp"

#include "render/styles.hpp"
#include "screens/columns.hpp"

namespace tarnel::screens {

void appendFooter(std::string& out, const monitor::model& m, std::size_t visibleCount, style::Profile profile) {
    // Every piece stands after two blanks: the footer's indent before the
    // first, the gap between pieces before the others.
    const auto piece = [&](const style::Style& s, std::string_view text) {
        out += "  ";
        s.renderTo(out, text, profile);
    };
    std::string text;

    if (m.err) piece(render::badStyle, "error: " + *m.err);

    text = "showing ";
    appendDecimal(text, static_cast<std::int64_t>(visibleCount));
    piece(render::dimStyle, text);

    // New entries below are counted only while the view is scrolled back from the newest (offset
    // above zero).
    if (m.offset > 0 && m.newBelow > 0) {
        text = "▼ ";
        appendDecimal(text, m.newBelow);
        text += " new";
        piece(render::warnStyle, text);
    }
    if (m.paused) piece(render::warnStyle, "PAUSED");
    if (m.hideNoisyTx) piece(render::dimStyle, "noise:hidden");
    if (m.compress) {
        piece(render::dimStyle, "deflate:on");
    } else {
        piece(render::warnStyle, "deflate:off");
    }
    if (m.focused) piece(render::warnStyle, "FOCUS");
    if (m.editing || !m.filter.empty()) {
        piece(render::dimStyle, "filter: ");
        out += m.filter;
        if (m.editing) out += "█";
    }
}

}  // namespace tarnel::screens
