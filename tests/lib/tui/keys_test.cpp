#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/text/utf8.hpp"
#include "lib/tui/keys.hpp"

namespace tarnel::tui {
namespace {

using Keys = std::vector<std::string>;

// Everything fed at once, then the input stays quiet.
Keys decodeWhole(std::string_view in) {
    KeyDecoder d;
    Keys keys;
    d.feed(in, keys);
    d.flush(keys);
    return keys;
}

struct Case {
    std::string in;
    Keys keys;
};

// The table of what a terminal sends and the keys it means. Each row also
// runs split in two at every byte, and one byte per read.
const Case table[] = {
    // typed text
    {"a", {"a"}},
    {"G?/1", {"G", "?", "/", "1"}},
    {" ", {" "}},
    {"\xC3\xA9", {"\xC3\xA9"}},          // é, two bytes, one key
    {"\xE7\x95\x8C", {"\xE7\x95\x8C"}},  // a CJK character
    {"\xF0\x9F\x98\x80x", {"\xF0\x9F\x98\x80", "x"}},
    // control bytes
    {"\r", {"enter"}},
    {"\n", {"enter"}},
    {"\t", {"tab"}},
    {"\x7f", {"backspace"}},
    {"\x08", {"backspace"}},
    {"\x03", {"ctrl+c"}},
    {"\x01\x1a", {"ctrl+a", "ctrl+z"}},
    {std::string("\0", 1), {"ctrl+@"}},
    {"\x1b", {"esc"}},
    // cursor and editing keys, CSI and SS3 forms
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {"up", "down", "right", "left"}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {"home", "end", "home", "end"}},
    {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"home", "end", "home", "end"}},
    {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {"pgup", "pgdown", "insert", "delete"}},
    {"\x1bOM", {"enter"}},
    {"\x1b[Z", {"shift+tab"}},
    // function keys: xterm, vt220 and the Linux console
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"f1", "f2", "f3", "f4"}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"f1", "f2", "f3", "f4"}},
    {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~", {"f5", "f6", "f7", "f8"}},
    {"\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {"f9", "f10", "f11", "f12"}},
    {"\x1b[[A\x1b[[E", {"f1", "f5"}},
    // modifiers
    {"\x1b[1;5A", {"ctrl+up"}},
    {"\x1b[1;2B", {"shift+down"}},
    {"\x1b[1;3C", {"alt+right"}},
    {"\x1b[1;6D", {"ctrl+shift+left"}},
    {"\x1b[3;5~", {"ctrl+delete"}},
    {"\x1b[1;2P", {"shift+f1"}},
    {"\x1bO5A", {"ctrl+up"}},
    // clang-format off
    {"\x1b[1;9A" "x", {"x"}},                  // meta: no name of its own, dropped
    // clang-format on
    // Alt: ESC before a key
    // clang-format off
    {"\x1b" "a", {"alt+a"}},
    {"\x1b" "A", {"alt+A"}},
    // clang-format on
    {"\x1b\x03", {"alt+ctrl+c"}},
    {"\x1b\r", {"alt+enter"}},
    {"\x1b\xC3\xA9", {"alt+\xC3\xA9"}},
    {"\x1b\x1b[A", {"alt+up"}},
    {"\x1b\x1b", {"alt+esc"}},
    {"\x1b[", {"alt+["}},
    {"\x1bO", {"alt+O"}},
    // clang-format off
    {"\x1b\xFF" "x", {"esc", "x"}},            // ESC before a byte that is no key
    // clang-format on
    // unknown sequences and terminal replies: dropped whole
    {"\x1b[99Xq", {"q"}},
    {"\x1b[99~q", {"q"}},
    {"\x1b[1;2;3Aq", {"q"}},
    {"\x1b[?1;2cq", {"q"}},                                      // device attributes
    {"\x1b[Iq\x1b[O", {"q"}},                                    // focus in, focus out
    {"\x1b[<0;10;5Mq\x1b[<0;10;5m", {"q"}},                      // SGR mouse
    {"\x1b[M abq", {"q"}},                                       // X10 mouse: three raw bytes
    {"\x1b[12;40Rq", {"q"}},                                     // a cursor report
    {"\x1b[2$yq", {"q"}},                                        // intermediates
    {"\x1b[31\x01q", {"ctrl+a", "q"}},                           // broken off by a control byte
    {"\x1b[" + std::string(100, '1') + "mq", {"q"}},             // over-long
    {"\x1b[" + std::string(70, '1') + "$1~q", {"1", "~", "q"}},  // over-long, broken off after its intermediate
    {"\x1bO~q", {"q"}},
    // invalid UTF-8: nothing
    {"\xFF\xFEq", {"q"}},
    {"\xC3q", {"q"}},  // a lead byte without its continuation
    {"\xE2\x82q", {"q"}},
    {"\x80\xBFq", {"q"}},                              // stray continuation bytes
    {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80q", {"q"}},  // overlong, surrogate, past U+10FFFF
    // clang-format off
    {"\xC2\x9B" "q", {"q"}},                   // a C1 control as a character
    // clang-format on
    // bracketed paste: one key, the text
    {"\x1b[200~hello world\x1b[201~", {"hello world"}},
    {"\x1b[200~one\r\ntwo\rthree\tfour\x1b[201~", {"one\ntwo\nthree\tfour"}},
    {"\x1b[200~\x1b[A\x03x\xFFy\x1b[201~", {"[Axy"}},  // no control bytes, no invalid bytes
    {"x\x1b[200~\xC3\xA9\x1b[201~y", {"x", "\xC3\xA9", "y"}},
    {"\x1b[200~\x1b[201~q", {"q"}},                // an empty paste is no key
    {"\x1b[200~a\x1b[20~b\x1b[201~", {"a[20~b"}},  // almost the end, but not
    {"\x1b[201~q", {"q"}},                         // an end without a start
};

TEST(Keys, TheTableDecodesWhole) {
    for (const auto& c : table) EXPECT_EQ(decodeWhole(c.in), c.keys) << ::testing::PrintToString(c.in);
}

TEST(Keys, TheTableDecodesSplitAtEveryByte) {
    for (const auto& c : table) {
        for (std::size_t at = 1; at < c.in.size(); ++at) {
            KeyDecoder d;
            Keys keys;
            d.feed(c.in.substr(0, at), keys);
            d.feed(c.in.substr(at), keys);
            d.flush(keys);
            EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(c.in) << " split at " << at;
        }
    }
}

TEST(Keys, TheTableDecodesOneByteAtATime) {
    for (const auto& c : table) {
        KeyDecoder d;
        Keys keys;
        for (char b : c.in) d.feed(std::string_view(&b, 1), keys);
        d.flush(keys);
        EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(c.in);
    }
}

TEST(Keys, ALoneEscWaitsForTheInputToGoQuiet) {
    KeyDecoder d;
    Keys keys;
    d.feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.waiting());
    d.flush(keys);
    d.feed("a", keys);
    EXPECT_EQ(keys, (Keys{"esc", "a"})) << "quiet between them: two keys, not alt+a";
    EXPECT_FALSE(d.waiting());

    // Complete keys never wait.
    keys.clear();
    d.feed("\x1b[Aq", keys);
    EXPECT_EQ(keys, (Keys{"up", "q"}));
    EXPECT_FALSE(d.waiting());

    // Half a character waits too, and is dropped when nothing completes it.
    keys.clear();
    d.feed("\xE2\x82", keys);
    EXPECT_TRUE(d.waiting());
    d.flush(keys);
    d.feed("\xAC", keys);
    EXPECT_EQ(keys, Keys{});
}

TEST(Keys, APasteEndsWhenTheInputGoesQuietForLongerAndIsCapped) {
    KeyDecoder d;
    Keys keys;
    d.feed("x\x1b", keys);
    EXPECT_EQ(d.quietLimit(), KeyDecoder::escDelay);
    d.feed("[200~first part, ", keys);
    EXPECT_EQ(keys, Keys{"x"});
    EXPECT_TRUE(d.waiting()) << "a paste whose end has not come";
    EXPECT_EQ(d.quietLimit(), KeyDecoder::pasteIdle) << "a paste waits longer than a lone ESC";
    EXPECT_GT(KeyDecoder::pasteIdle, KeyDecoder::escDelay);
    // Bytes that may begin the end are held, and count as text once the
    // end has not come.
    d.feed("and\x1b[20", keys);
    d.flush(keys);
    EXPECT_EQ(keys, (Keys{"x", "first part, and[20"}));
    EXPECT_FALSE(d.waiting());
    EXPECT_EQ(d.quietLimit(), KeyDecoder::escDelay);
    // What comes after is typed again, a late end marker no key.
    d.feed("q\x1b[201~", keys);
    EXPECT_EQ(keys, (Keys{"x", "first part, and[20", "q"}));

    // Read in pieces, a paste that does end is one key, however long.
    keys.clear();
    d.feed("\x1b[200~", keys);
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 40; ++i) d.feed(chunk, keys);
    d.feed("\x1b[201~q", keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], std::string(KeyDecoder::pasteLimit, 'x'));
    EXPECT_EQ(keys[1], "q");

    // One that does not end is capped all the same.
    keys.clear();
    d.feed("\x1b[200~", keys);
    for (int i = 0; i < 40; ++i) d.feed(chunk, keys);
    d.feed("\x1b[201", keys);
    d.flush(keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], std::string(KeyDecoder::pasteLimit, 'x'));
}

TEST(Keys, GarbageNeverComesOutAsText) {
    // Random bytes through the decoder: every key is a known name or text
    // that is valid UTF-8 without control characters.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<unsigned char>(seed >> 24);
    };
    KeyDecoder d;
    Keys keys;
    for (int round = 0; round < 2000; ++round) {
        std::string chunk;
        const int n = 1 + next() % 16;
        for (int i = 0; i < n; ++i) {
            // ESC and '[' often, so that many sequences begin.
            const unsigned char b = next();
            chunk += b < 40 ? '\x1b' : b < 70 ? '[' : static_cast<char>(next());
        }
        d.feed(chunk, keys);
        if (round % 7 == 0) d.flush(keys);
    }
    d.flush(keys);
    for (const auto& k : keys) {
        ASSERT_FALSE(k.empty());
        for (std::size_t i = 0; i < k.size();) {
            const text::Decoded c = text::decodeAt(k, i);
            ASSERT_TRUE(c.valid) << ::testing::PrintToString(k);
            ASSERT_FALSE(c.codePoint < 0x20 && c.codePoint != '\t' && c.codePoint != '\n')
                << ::testing::PrintToString(k);
            ASSERT_FALSE(c.codePoint >= 0x7F && c.codePoint <= 0x9F) << ::testing::PrintToString(k);
            i += c.length;
        }
    }
}

}  // namespace
}  // namespace tarnel::tui
