// The monitor from arbitrary bytes, read as a session: a sequence of
// messages through Update (events on any channel with any type and payload,
// keys by name and keys decoded from terminal bytes, window sizes down to 0,
// ticks, and the connection's messages), each followed by View. Commands
// that Update returns are looked at, never run: no dial, no timer, no quit.
//
// After every step: the view's text holds no control character except its
// line breaks and the program's own SGR sequences (a row cut in bytes may
// end inside one); and each line as the framework draws it (tui::fitLine at
// the terminal's width) fits the width in display columns and holds no
// control character but SGR sequences. And the visible list, whose text
// matches each stored line remembers, is the one a fresh pass finds.
//
// Input: a setup byte (channel list, colour profile), then steps, each an
// operation byte (mod 11) and its arguments: 0 an event (channel byte, type
// byte, two length bytes and the payload), 1 a key from the table, 2
// terminal bytes (length byte and bytes) through the key decoder, 3 the
// decoder's quiet flush, 4 a size (width, height up to 63), 5 a tick
// (seconds, steps of the monotonic clock), 6 connected, 7 disconnected, 8 a
// dial error (length byte and text, quoted), 9 reconnect, 10 a burst of
// 8 x n copies of one event, the list filled and trimmed.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feed/channels.hpp"
#include "feed/connect.hpp"
#include "lib/text/columns.hpp"
#include "lib/text/quote.hpp"
#include "lib/text/utf8.hpp"
#include "lib/tui/fit.hpp"
#include "lib/tui/keys.hpp"
#include "monitor/model.hpp"
#include "screens/screens.hpp"
#include "support.hpp"

namespace tarnel::fuzz {
namespace {

// clang-format off
constexpr std::array<std::string_view, 9> channels = {
    "swaps", "pools", "inbound", "mempool", "mimir", "blocks", "", "mimir\x1b[2J", "\xC2\x9B" "1m"};
constexpr std::array<std::string_view, 10> types = {
    "new", "complete", "snapshot", "update", "new_tx", "set", "remove", "heartbeat", "", "x\x1b]0;t\a"};
// Names the terminal framework gives, those the monitor binds among them.
constexpr std::array<std::string_view, 41> keyNames = {
    "q", "ctrl+c", "z", "/", "esc", "enter", "backspace", "p", "c", "j", "k", "up", "down", "pgup", "pgdown",
    "home", "end", "g", "G", "1", "2", "3", "4", "5", "a", "n", "h", "d", "tab", "shift+tab", "?", "left",
    "right", " ", "x", "ctrl+l", "alt+q", "\xC3\xA9", "f1", "delete", "l"};
constexpr std::array<std::string_view, 4> channelLists = {
    "swaps,pools,inbound,mempool,mimir", "swaps,mimir", "blocks", ""};
constexpr std::array<style::Profile, 3> profiles = {style::Profile::ansi256, style::Profile::none,
                                                     style::Profile::ansi16};

std::string_view pick(Input& in, std::span<const std::string_view> table) {
    const std::uint8_t b = in.byte();
    if (b >= 0xE0) return in.text();
    return table[b % table.size()];
}

struct Clock {
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{} + std::chrono::hours(470000);
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
};
// clang-format on

FUZZ_UNTRACED void checkView(const monitor::model& m) {
    const std::string view = screens::View(m);
    std::string drawn;
    for (std::size_t start = 0;;) {
        const std::size_t nl = view.find('\n', start);
        const std::string_view line =
            std::string_view(view).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        FUZZ_CHECK(findForeignControl(line, true) == std::string::npos, line);
        if (m.width > 0) {
            drawn.clear();
            const tui::Fitted fitted = tui::fitLine(line, static_cast<int>(m.width), drawn);
            FUZZ_CHECK(fitted.columns <= m.width, line);
            FUZZ_CHECK(text::displayWidth(stripSgr(drawn)) <= static_cast<std::size_t>(m.width), drawn);
            FUZZ_CHECK(findForeignControl(drawn) == std::string::npos, drawn);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// The same records in a new model, without their remembered matches: the
// visible list must pick the same positions.
FUZZ_UNTRACED void checkFiltered(const monitor::model& m) {
    monitor::model fresh(m.url, m.channels);
    fresh.filter = m.filter;
    fresh.hideNoisyTx = m.hideNoisyTx;
    fresh.events.reserve(m.events.size());
    for (const auto& e : m.events) {
        // What filtering reads; the payload is left behind.
        render::rendered r;
        r.channel = e.channel;
        r.line = e.line;
        r.noisy = e.noisy;
        fresh.events.push_back(std::move(r));
    }
    const monitor::Visible kept = m.filtered(), anew = fresh.filtered();
    FUZZ_CHECK(kept.size() == anew.size(), m.filter);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        FUZZ_CHECK(&kept[i] - m.events.data() == &anew[i] - fresh.events.data(), kept[i].line);
    }
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    Input in(data, size);
    const std::uint8_t setup = in.byte();

    Clock clock;
    monitor::model m("ws://feed.test/tarnel", feed::parseChannelList(channelLists[setup % channelLists.size()]));
    m.clock.wall = [&clock] { return clock.wall; };
    m.clock.steady = [&clock] { return clock.steady; };
    m.colours = profiles[setup / 4 % profiles.size()];
    tui::KeyDecoder decoder;
    std::vector<std::string> keys;

    const auto step = [&](tui::Msg msg) {
        auto [next, cmd] = std::move(m).Update(std::move(msg));
        m = std::move(next);
        (void)cmd;  // looked at by nobody: a command is never run here
        checkView(m);
        checkFiltered(m);
    };

    const auto typed = [&](std::string key) { step(tui::KeyMsg{std::move(key)}); };

    int events = 0;
    for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
        switch (in.byte() % 11) {
            case 0: {
                const std::string_view channel = pick(in, channels), type = pick(in, types);
                step(feed::eventMsg{std::string(channel), std::string(type), std::string(in.longText())});
                ++events;
                break;
            }
            case 1: step(tui::KeyMsg{std::string(keyNames[in.byte() % keyNames.size()])}); break;
            case 2:
                // Bytes as a terminal sends them, decoded as the framework does.
                keys.clear();
                decoder.feed(in.text(), keys);
                for (std::string& k : keys) typed(std::move(k));
                break;
            case 3:
                keys.clear();
                decoder.flush(keys);
                for (std::string& k : keys) typed(std::move(k));
                break;
            case 4: {
                // Up to 255 columns but 63 rows: every row is drawn and checked
                // after every step, and more rows would find nothing new.
                const int width = in.byte(), height = in.byte() % 64;
                step(tui::WindowSizeMsg{width, height});
                break;
            }
            case 5:
                clock.wall += std::chrono::seconds(in.byte());
                clock.steady += std::chrono::milliseconds(in.byte() * 997);
                step(feed::tickMsg{clock.wall});
                break;
            case 6: step(feed::connectedMsg{}); break;
            case 7: step(feed::disconnectedMsg{}); break;
            case 8:
                // A dial error: server text in it comes quoted.
                step(feed::errMsg{"failed to WebSocket dial: " + text::quote(in.text())});
                break;
            case 9: step(feed::reconnectMsg{}); break;
            default: {
                // A burst of one event, to fill and trim the list.
                const int n = in.byte() * 8;
                const std::string_view channel = pick(in, channels), type = pick(in, types);
                const std::string payload(in.longText());
                for (int i = 0; i < n && events < 2100; ++i, ++events) {
                    auto [next, cmd] =
                        std::move(m).Update(feed::eventMsg{std::string(channel), std::string(type), payload});
                    m = std::move(next);
                }
                checkView(m);
                checkFiltered(m);
            }
        }
    }
    return 0;
}
