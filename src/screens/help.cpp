/*
 * Builds the help screen as one string: the banner, a name and version line, a separator, each
 * section's title with its bindings, the numbered channel list, and a closing prompt. Each
 * binding's keys are padded to a fixed column so that the descriptions line up.
 */
#include <array>

#include "feed/version.hpp"
#include "lib/text/utf8.hpp"
#include "monitor/bindings.hpp"
#include "render/styles.hpp"
#include "screens/banner.hpp"
#include "screens/columns.hpp"
#include "screens/screens.hpp"

namespace tarnel::screens {

namespace {

// The sections in the screen's order, each with its bindings in the
// table's order.
struct SectionTitle {
    monitor::Section section;
    std::string_view title;  // the two blanks are inside the bold span
};
constexpr std::array sections = {
    SectionTitle{monitor::Section::navigation, "  Navigation"},
    SectionTitle{monitor::Section::channels, "  Channels"},
    SectionTitle{monitor::Section::display, "  Display"},
};

// The key column is 14 characters wide, counted in code points, so the
// arrows count one each.
constexpr std::size_t keyColumn = 14;

void appendSection(std::string& out, const SectionTitle& s, style::Profile profile) {
    render::boldStyle.renderTo(out, s.title, profile);
    out += '\n';
    for (const monitor::Binding& b : monitor::normalBindings()) {
        // Every section scans the whole binding table, so bindings keep the table's order within
        // their section, and a binding in none of the listed sections is not shown.
        if (b.help.section != s.section) continue;
        out += "  ";
        text::appendPadRight(out, b.help.keys, keyColumn);
        out += ' ';
        render::dimStyle.renderTo(out, b.help.does, profile);
        out += '\n';
    }
}

}  // namespace

std::string viewHelp(const monitor::model& m) {
    const style::Profile profile = m.profile();
    const std::string separator = separatorLine(m.width, profile);

    std::string out;
    // The reserve is only a starting capacity sized for the two separators plus the rest; the
    // string still grows past it when needed.
    out.reserve(2048 + 2 * separator.size());
    out += '\n';
    appendBanner(out, profile);
    out += "  ";
    render::dimStyle.renderTo(out, "MOSSGrove", profile);
    out += "  ";
    std::string version = "v";
    version += feed::appVersion;
    render::dimStyle.renderTo(out, version, profile);
    out += "\n\n";
    out += separator;
    out += '\n';
    for (const SectionTitle& s : sections) {
        appendSection(out, s, profile);
        out += '\n';
    }
    // Channel digits start at 1 and follow the knownChannels order, the same numbering the channel
    // bar draws.
    std::int64_t digit = 1;
    std::string item;
    for (const std::string_view name : feed::knownChannels) {
        item.clear();
        appendDecimal(item, digit++);
        item += ':';
        item += name;
        out += "  ";
        render::channelStyle(name).renderTo(out, item, profile);
    }
    out += "\n\n";
    // No blank line follows this separator: the prompt stands directly under it.
    out += separator;
    render::dimStyle.renderTo(out, "  press any key to close", profile);
    out += '\n';
    return out;
}

}  // namespace tarnel::screens
