#include <array>

#include "feed/version.hpp"
#include "lib/text/utf8.hpp"
#include "render/styles.hpp"
#include "screens/pieces.hpp"
#include "screens/screens.hpp"

namespace tarnel::screens {

namespace {

struct Binding {
    std::string_view keys;
    std::string_view does;
};

constexpr std::array navigation = {
    Binding{"k / ↑", "scroll up"},
    Binding{"j / ↓", "scroll down"},
    Binding{"G", "jump to latest"},
    Binding{"enter", "toggle detail view"},
    Binding{"h / ←", "scroll detail left"},
    Binding{"l / →", "scroll detail right"},
    Binding{"esc", "close detail / unfocus"},
};
constexpr std::array channels = {
    Binding{"1-5", "focus single channel"},
    Binding{"a", "toggle all / unfocus"},
};
constexpr std::array display = {
    Binding{"/", "filter events"},
    Binding{"n", "toggle noisy transactions"},
    Binding{"z", "toggle compression"},
    Binding{"p / space", "pause stream"},
    Binding{"c", "clear events"},
};

// The key column is 14 characters wide, counted in code points, so the
// arrows count one each.
constexpr std::size_t keyColumn = 14;

template <std::size_t N>
void appendSection(std::string& out, std::string_view title, const std::array<Binding, N>& rows,
                   style::Profile profile) {
    render::boldStyle.renderTo(out, title, profile);
    out += '\n';
    for (const Binding& b : rows) {
        out += "  ";
        text::appendPadRight(out, b.keys, keyColumn);
        out += ' ';
        render::dimStyle.renderTo(out, b.does, profile);
        out += '\n';
    }
}

}  // namespace

std::string viewHelp(const monitor::model& m) {
    const style::Profile profile = m.profile();
    const std::string separator = separatorLine(m.width, profile);

    std::string out;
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
    appendSection(out, "  Navigation", navigation, profile);
    out += '\n';
    appendSection(out, "  Channels", channels, profile);
    out += '\n';
    appendSection(out, "  Display", display, profile);
    out += '\n';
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
    out += separator;
    render::dimStyle.renderTo(out, "  press any key to close", profile);
    out += '\n';
    return out;
}

}  // namespace tarnel::screens
