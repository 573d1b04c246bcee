#include "screens/status.hpp"

#include <algorithm>
#include <charconv>

#include "render/styles.hpp"
#include "screens/columns.hpp"

namespace tarnel::screens {

namespace {

constexpr style::Style numberStyle = style::Style().foreground("252");

void appendLabelled(std::string& out, std::string_view label, std::string_view value, style::Profile profile) {
    out += "  ";
    render::dimStyle.renderTo(out, label, profile);
    out += ' ';
    numberStyle.renderTo(out, value, profile);
}

}  // namespace

std::string formatUptime(std::chrono::steady_clock::duration elapsed) {
    using namespace std::chrono;
    // A monotonic clock does not run backwards; a connection time ahead of
    // the reading can only be a clock that was never read, and shows as 0s.
    const std::int64_t total = std::max<std::int64_t>(duration_cast<seconds>(elapsed).count(), 0);
    const std::int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
    std::string out;
    if (h > 0) {
        appendDecimal(out, h);
        out += 'h';
    }
    if (h > 0 || m > 0) {
        appendDecimal(out, m);
        out += 'm';
    }
    appendDecimal(out, s);
    out += 's';
    return out;
}

std::string formatRate(std::int64_t total, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? static_cast<double>(total) / seconds : 0.0;
    char digits[64];
    // to_chars rounds the exact value, ties to even, whatever the locale.
    const auto end = std::to_chars(digits, digits + sizeof digits, rate, std::chars_format::fixed, 1).ptr;
    std::string out(digits, end);
    out += "/s";
    return out;
}

void appendStatusLine(std::string& out, const monitor::model& m, std::chrono::steady_clock::time_point now,
                      style::Profile profile) {
    out += "  ";
    render::dimStyle.renderTo(out, "MOSSGrove", profile);
    out += "  ";
    // A connection that has delivered nothing yet, not even a heartbeat,
    // does not count as connected here.
    if (m.connected && m.total > 0) {
        const auto elapsed = now - m.connectedAt;
        render::goodStyle.renderTo(out, "connected", profile);
        appendLabelled(out, "up", formatUptime(elapsed), profile);
        std::string number;
        appendDecimal(number, m.total);
        appendLabelled(out, "events", number, profile);
        appendLabelled(out, "rate", formatRate(m.total, elapsed), profile);
        if (m.lastHeight > 0) {
            number.clear();
            appendDecimal(number, m.lastHeight);
            appendLabelled(out, "block", number, profile);
        }
    } else if (m.err) {
        render::badStyle.renderTo(out, "error: " + *m.err, profile);
    } else {
        render::warnStyle.renderTo(out, "connecting...", profile);
    }
    out += '\n';
}

}  // namespace tarnel::screens
