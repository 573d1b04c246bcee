#include "screens/channel_bar.hpp"

#include "monitor/bindings.hpp"
#include "monitor/channel_set.hpp"
#include "render/styles.hpp"
#include "screens/columns.hpp"

namespace tarnel::screens {

void appendChannelBar(std::string& out, const monitor::model& m, style::Profile profile) {
    out += "  ";
    if (m.focused) {
        render::warnStyle.renderTo(out, "a:unfocus", profile);
    } else if (monitor::allKnownEnabled(m.channels)) {
        render::dimStyle.renderTo(out, "a:all", profile);
    } else {
        // Unstyled, so that it stands out when some channel is off.
        out += "a:all";
    }
    out += "  ";

    std::string counter;
    std::int64_t digit = 1;
    for (const std::string_view name : feed::knownChannels) {
        counter.clear();
        appendDecimal(counter, digit++);
        counter += ':';
        counter += name;
        counter += '(';
        const auto it = m.perChannel.find(name);
        appendDecimal(counter, it == m.perChannel.end() ? 0 : it->second);
        counter += ')';
        if (monitor::isEnabled(m.channels, name)) {
            render::channelStyle(name).renderTo(out, counter, profile);
        } else {
            render::dimStyle.renderTo(out, counter, profile);
        }
        out += "  ";
    }
    out += '\n';
}

namespace {

// "?:help  /:filter  ...": the pieces' keys joined by "/", a colon and the
// word, two blanks between pieces.
std::string hintText() {
    std::string text;
    for (const monitor::HintPiece& piece : monitor::keyHint()) {
        if (!text.empty()) text += "  ";
        std::string_view join;
        for (const std::string_view k : piece.keys) {
            text += join;
            text += k;
            join = "/";
        }
        text += ':';
        text += piece.word;
    }
    return text;
}

}  // namespace

void appendKeyHint(std::string& out, style::Profile profile) {
    // Made once: the table does not change while the program runs, and the
    // hint is on every frame.
    static const std::string hint = hintText();
    out += "  ";
    render::dimStyle.renderTo(out, hint, profile);
    out += '\n';
}

}  // namespace tarnel::screens
