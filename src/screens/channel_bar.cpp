#include "monitor/channel_set.hpp"
#include "render/styles.hpp"
#include "screens/pieces.hpp"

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

void appendKeyHint(std::string& out, style::Profile profile) {
    out += "  ";
    render::dimStyle.renderTo(out, "?:help  /:filter  p:pause  c:clear  j/k:scroll  enter:detail  q:quit", profile);
    out += '\n';
}

}  // namespace tarnel::screens
