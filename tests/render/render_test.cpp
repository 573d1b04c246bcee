/*
 * Tests for the line a received envelope renders to: a UTC clock column, channel and type columns
 * padded to fixed widths, then a body chosen by channel and type. Each expected body is built with
 * the same formatter helpers the renderer uses, so these tests check column layout, body choice
 * and colour, not the bodies' wording. Every rendered line comes from a fresh Road through lineOf,
 * so no state carries between cases. Other tests check that colour only wraps the pieces in SGR
 * sequences and that control bytes from the feed never reach the output.
 */
#include "render/render.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "payload_text.hpp"
#include "render/channels.hpp"

namespace tarnel::render {
namespace {

using namespace payload_text;

using namespace std::chrono;
using style::Profile;

// A fixed date, so only the time of day varies between cases.
system_clock::time_point utcAt(int h, int m, int s) {
    return sys_days{2024y / May / 1} + hours(h) + minutes(m) + seconds(s);
}

// Removes this program's own SGR sequences (ESC [ digits and semicolons m).
std::string withoutSgr(std::string_view s) {
    // An ESC not followed by "[", digits or semicolons and a final "m" is not one of ours and is
    // copied through, so hasControl still sees it afterwards.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
            if (j < s.size() && s[j] == 'm') {
                // Jumping to the "m" lets the loop's increment step past the whole sequence.
                i = j;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Any control that would reach the terminal: C0 other than tab/LF/CR, DEL,
// and the C1 range as UTF-8.
bool hasControl(std::string_view s) {
    // Tab, LF and CR are allowed because the renderer turns them into blanks rather than
    // replacement characters.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return true;
        // C1 controls U+0080..U+009F are encoded in UTF-8 as 0xC2 followed by 0x80..0x9F; a lone
        // 0xC2 does not count.
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

std::string lineOf(std::string_view channel, std::string_view type, std::string_view data,
                   Profile profile = Profile::none, system_clock::time_point now = utcAt(12, 0, 0)) {
    // A new Road per call keeps one case from seeing another's state; the defaults give an
    // uncoloured line at 12:00:00.
    Road road;
    return render(road, channel, type, std::string(data), now, profile).line;
}

// A 200-byte payload: 22 bytes of prefix, hex digits chosen by position up to 198 bytes, then the
// closing quote and brace. It is longer than the 80-byte cut applied to unknown channels.
const std::string payload200 = [] {
    std::string s = "{\"height\":123,\"hash\":\"";
    while (s.size() < 198) s += "0123456789ABCDEF"[s.size() % 16];
    return s + "\"}";
}();

TEST(Render, WorkedExampleWithAndWithoutColour) {
    const std::string data = R"({"tx_id":"9F3A1C2B","source_asset":"BTC.BTC","target_asset":"ETH.ETH"})";
    // Each expected body gets its own SwapPairs, so neither call is affected by what the other
    // wrote.
    SwapPairs forBody;
    const std::string body = swapsBody(forBody, "new", data, Profile::none);
    // The channel is padded to 8 and the type to 9, each followed by one space: "swaps" plus 3
    // blanks, "new" plus 6.
    EXPECT_EQ(lineOf("swaps", "new", data), "12:00:00 swaps    new       " + body);

    SwapPairs forColouredBody;
    const std::string colouredBody = swapsBody(forColouredBody, "new", data, Profile::ansi256);
    EXPECT_EQ(
        lineOf("swaps", "new", data, Profile::ansi256),
        "\x1b[38;5;243m12:00:00\x1b[0m \x1b[38;5;110mswaps   \x1b[0m \x1b[38;5;151mnew      \x1b[0m " + colouredBody);
}

TEST(Render, ClockColumnIsUtcTimeOfDay) {
    struct Case {
        system_clock::time_point now;
        std::string_view clock;
    };
    const Case cases[] = {
        {utcAt(7, 5, 9), "07:05:09"},
        {utcAt(0, 0, 0), "00:00:00"},
        {utcAt(23, 59, 59) + milliseconds(999), "23:59:59"},  // seconds are cut, not rounded
        {sys_days{1969y / December / 31} + hours(23) + minutes(59) + milliseconds(58500), "23:59:58"},
    };
    for (const Case& c : cases) {
        // The clock is 8 characters plus a space, hence the first 9.
        EXPECT_EQ(lineOf("blocks", "x", "", Profile::none, c.now).substr(0, 9), std::string(c.clock) + " ");
    }
}

// Runs a test with the process's time zone set to a fixed offset and puts the previous setting
// back afterwards.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset TZ is recorded as no value, so TearDown unsets it again rather than setting it
        // to an empty string.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "EET-2", 1);  // two hours east of UTC, no summer time
        // tzset makes the C library reread TZ; without it mktime could keep using the old zone.
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(LocalZone, TwoInTheAfternoonLocallyIsNoonOnTheClock) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    // tm_mon counts from zero, so 4 is May. With tm_isdst at -1, mktime decides for itself whether
    // summer time applies.
    local.tm_mon = 4;
    local.tm_mday = 1;
    local.tm_hour = 14;
    local.tm_isdst = -1;
    // mktime reads the fields as local time: 14:00 two hours east of UTC is 12:00 UTC.
    const system_clock::time_point now = system_clock::from_time_t(std::mktime(&local)) + milliseconds(250);
    // If the zone change did not take effect, the clock check below would prove nothing.
    ASSERT_EQ(now, utcAt(12, 0, 0) + milliseconds(250)) << "the zone must be in effect";

    Road road;
    const rendered r = render(road, "mimir", "set", "{}", now, Profile::none);
    EXPECT_EQ(r.line.substr(0, 9), "12:00:00 ");
    // The extra 250 ms shows that the clock column drops the fraction while ts keeps it.
    EXPECT_EQ(r.ts, now) << "ts keeps the instant, at full precision";
}

TEST(Render, ColumnsAndBodyChoice) {
    // noisy and scratch only receive the helpers' side outputs; their values are not checked.
    bool noisy = false;
    SwapPairs scratch;
    const std::string empty;
    struct Case {
        const char* what;
        std::string_view channel, type;
        std::string data;
        std::string expected;  // the line after the clock column and its space
    };
    // clang-format off
    const Case cases[] = {
        {"an unknown channel: the payload's first 80 bytes", "blocks", "update", payload200,
         "blocks   update    " + payload200.substr(0, 80)},
        {"a short payload is whole", "blocks", "update", "{\"h\":1}", "blocks   update    {\"h\":1}"},
        {"an empty payload leaves the line ending in a space", "blocks", "update", empty,
         "blocks   update    "},
        {"the cut counts bytes, even inside a character", "blocks", "x", std::string(79, 'a') + "é",
         "blocks   x         " + std::string(79, 'a') + "\xc3"},
        {"line breaks in the payload become blanks", "blocks", "x", "a\nb\tc\r\n", "blocks   x         a b c  "},
        {"channel names are exact: Swaps is not swaps", "Swaps", "new", payload200,
         "Swaps    new       " + payload200.substr(0, 80)},
        {"a 10-character channel shifts the columns", "blockchain", "update", "{}", "blockchain update    {}"},
        {"a multi-byte channel pads by code points", "Bloc\xc3\xa9", "x", "", "Bloc\xc3\xa9    x         "},
        {"new_tx shows as new", "blocks", "new_tx", "", "blocks   new       "},
        {"a 12-character type is shown whole", "blocks", "abcdefghijkl", "{}", "blocks   abcdefghijkl {}"},
        {"snapshot on mimir", "mimir", "snapshot", "{}", "mimir    snapshot  snapshot received"},
        {"snapshot on pools", "pools", "snapshot", "[]", "pools    snapshot  snapshot received"},
        {"snapshot on swaps", "swaps", "snapshot", "[]", "swaps    snapshot  snapshot received"},
        {"snapshot on inbound", "inbound", "snapshot", "[]", "inbound  snapshot  snapshot received"},
        {"snapshot on another channel takes the fallback", "blocks", "snapshot", "[1]", "blocks   snapshot  [1]"},
        {"snapshot is compared exactly", "mimir", "Snapshot", "{}",
         "mimir    Snapshot  " + mimirBody("Snapshot", "{}", noisy)},
        {"mimir", "mimir", "set", R"({"key":"K","value":1})",
         "mimir    set       " + mimirBody("set", R"({"key":"K","value":1})", noisy)},
        {"pools", "pools", "update", R"({"asset":"BTC.BTC"})",
         "pools    update    " + poolsBody("update", R"({"asset":"BTC.BTC"})", Profile::none)},
        {"swaps", "swaps", "update", R"({"tx_id":"T"})",
         "swaps    update    " + swapsBody(scratch, "update", R"({"tx_id":"T"})", Profile::none)},
        {"inbound", "inbound", "update", R"({"chain":"BTC"})",
         "inbound  update    " + inboundBody("update", R"({"chain":"BTC"})", Profile::none)},
        {"a mempool snapshot is decoded like any mempool event", "mempool", "snapshot", R"({"tx":""})",
         "mempool  snapshot  " + mempoolBody(R"({"tx":""})", noisy, Profile::none)},
        {"mempool", "mempool", "new_tx", R"({"tx":"AAAA"})",
         "mempool  new       " + mempoolBody(R"({"tx":"AAAA"})", noisy, Profile::none)},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The clock is always 12:00:00 here, so each case lists only what follows it.
        EXPECT_EQ(lineOf(c.channel, c.type, c.data), "12:00:00 " + c.expected) << c.what;
    }
    // The snapshot case above shows a mempool snapshot going to the mempool formatter. This check
    // makes sure that even "{}" does not produce the generic snapshot text.
    EXPECT_EQ(lineOf("mempool", "snapshot", "{}").find("snapshot received"), std::string::npos)
        << "a mempool snapshot never shows snapshot received";
}

TEST(Render, StyledColumns) {
    struct Case {
        const char* what;
        std::string_view channel, type, data;
        std::string expected;  // after the dim clock column and its space
    };
    const Case cases[] = {
        {"an unknown channel in 245, an unstyled body", "blocks", "update", payload200,
         "\x1b[38;5;245mblocks  \x1b[0m \x1b[38;5;243mupdate   \x1b[0m " + payload200.substr(0, 80)},
        {"Swaps takes the colour of an unknown channel", "Swaps", "remove", "x",
         "\x1b[38;5;245mSwaps   \x1b[0m \x1b[38;5;174mremove   \x1b[0m x"},
        {"snapshot received is dim", "inbound", "snapshot", "[]",
         "\x1b[38;5;186minbound \x1b[0m \x1b[38;5;243msnapshot \x1b[0m \x1b[38;5;243msnapshot received\x1b[0m"},
        {"the padding lies inside the styled span", "mimir", "complete", "",
         "\x1b[38;5;146mmimir   \x1b[0m \x1b[38;5;151mcomplete \x1b[0m "},
    };
    for (const Case& c : cases) {
        // In 256-colour mode, each piece is wrapped in ESC[38;5;<n>m ... ESC[0m, and the padding
        // blanks sit inside that span.
        EXPECT_EQ(lineOf(c.channel, c.type, c.data, Profile::ansi256), "\x1b[38;5;243m12:00:00\x1b[0m " + c.expected)
            << c.what;
    }
}

TEST(Render, FormatType) {
    struct Case {
        std::string_view type;
        std::string_view expected;
    };
    const Case cases[] = {
        {"new_tx", "\x1b[38;5;151mnew      \x1b[0m"},
        {"new", "\x1b[38;5;151mnew      \x1b[0m"},
        {"complete", "\x1b[38;5;151mcomplete \x1b[0m"},
        {"remove", "\x1b[38;5;174mremove   \x1b[0m"},
        {"update", "\x1b[38;5;243mupdate   \x1b[0m"},
        {"set", "\x1b[38;5;243mset      \x1b[0m"},
        {"New", "\x1b[38;5;243mNew      \x1b[0m"},  // the type is compared exactly
        {"new_tx ", "\x1b[38;5;243mnew_tx   \x1b[0m"},
        {"snapshot", "\x1b[38;5;243msnapshot \x1b[0m"},
        {"abcdefghijkl", "\x1b[38;5;243mabcdefghijkl\x1b[0m"},
        {"", "\x1b[38;5;243m         \x1b[0m"},
    };
    for (const Case& c : cases) {
        // formatType is called directly: the type column alone, without the clock or its trailing
        // separator.
        EXPECT_EQ(formatType(c.type, Profile::ansi256), c.expected) << c.type;
    }
    EXPECT_EQ(formatType("new_tx", Profile::none), "new      ");
}

// Colour changes nothing but the sequences around the pieces.
TEST(Render, ColourlessLineIsTheColouredOneWithoutSequences) {
    struct Event {
        std::string_view channel, type, data;
    };
    const Event events[] = {
        {"swaps", "new", R"({"tx_id":"T"})"}, {"pools", "snapshot", "[]"}, {"blocks", "new_tx", "payload"},
        {"mempool", "snapshot", "{}"},        {"Mimir", "remove", ""},     {"inbound", "abcdefghijkl", "{}"},
    };
    for (const Event& e : events) {
        const std::string plain = lineOf(e.channel, e.type, e.data, Profile::none);
        for (Profile p : {Profile::ansi16, Profile::ansi256, Profile::full}) {
            const std::string coloured = lineOf(e.channel, e.type, e.data, p);
            // Each profile must actually add sequences; without this, a profile that coloured
            // nothing would still pass the equality below.
            EXPECT_NE(coloured, plain) << e.channel << " " << e.type;
            EXPECT_EQ(withoutSgr(coloured), plain) << e.channel << " " << e.type;
        }
        // The colourless line must carry no ESC at all, not just no complete SGR sequence.
        EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    }
}

TEST(Render, RecordKeepsTheEnvelopeAsReceived) {
    Road road;
    const system_clock::time_point now = utcAt(9, 30, 0) + nanoseconds(123456789);
    // The payload holds a raw escape sequence and is longer than the 80-byte display cut. The
    // record must keep all of it.
    const std::string data = std::string("{\"a\":\"\x1b[2J\"}") + std::string(100, 'z');
    // The channel and type carry control bytes to show that the record is not scrubbed; only the
    // rendered line is.
    const rendered r = render(road, "chan\x1b", "new_tx\x07", data, now, Profile::ansi256);
    EXPECT_EQ(r.channel, "chan\x1b");
    EXPECT_EQ(r.typ, "new_tx\x07");
    EXPECT_EQ(r.raw, data);
    EXPECT_EQ(r.ts, now);
    EXPECT_FALSE(r.noisy);
}

// Feed text never reaches the terminal as controls: channel, type and body are
// scrubbed after any cut, and padding counts a scrubbed control as one.
TEST(Render, FeedTextCannotDriveTheTerminal) {
    // The three UTF-8 bytes each scrubbed control becomes.
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    bool noisy = false;
    struct Case {
        const char* what;
        std::string channel, type, data;
        std::string expected;  // after the clock column, without colour
    };
    // clang-format off
    const Case cases[] = {
        {"a clipboard-writing OSC as channel name", "\x1b]52;c;aGk=\x07", "x", "",
         r + "]52;c;aGk=" + r + " x         "},
        {"a control inside a short channel still pads to 8", "a\x1b" "b", "x", "", "a" + r + "b      x         "},
        {"a C1 CSI in the type", "blocks", "\xc2\x9b" "2J", "", "blocks   " + r + "2J       "},
        {"DEL and NUL in the type", "blocks", std::string("a\x7f\0b", 4), "", "blocks   a" + r + r + "b      "},
        {"a control in the payload", "blocks", "x", "{\"m\":\"\x1b[31mred\"}", "blocks   x         {\"m\":\"" + r + "[31mred\"}"},
        {"the payload is cut before it is scrubbed", "blocks", "x", std::string(79, 'a') + "\x1b[2J",
         "blocks   x         " + std::string(79, 'a') + r},
        {"a C1 control split by the cut stays a lone byte", "blocks", "x", std::string(79, 'a') + "\xc2\x9b",
         "blocks   x         " + std::string(79, 'a') + "\xc2"},
        {"tab, LF and CR become one blank each", "blocks", "x", "a\tb\nc\rd", "blocks   x         a b c d"},
        {"on a formatted channel too", "mimir", "snapshot\x1b", "{}",
         "mimir    snapshot" + r + " " + mimirBody("snapshot\x1b", "{}", noisy)},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string plain = lineOf(c.channel, c.type, c.data, Profile::none);
        EXPECT_EQ(plain, "12:00:00 " + c.expected) << c.what;
        EXPECT_FALSE(hasControl(plain)) << c.what;
        const std::string coloured = lineOf(c.channel, c.type, c.data, Profile::ansi256);
        // Our own SGR sequences are removed first, so any ESC left over would have come from the
        // feed.
        EXPECT_FALSE(hasControl(withoutSgr(coloured))) << c.what << ": only our own sequences carry ESC";
    }
}

}  // namespace
}  // namespace tarnel::render
