/*
 * Tests the feed's input side: the channel list and the subscription URL made from it, and
 * envelope decoding by decodeEvent into one reused event, checked against the reference
 * decodeEnvelope. They also cover the nesting limit whatever the layout, that the decoded payload
 * points into the message it came from, and that eventMsgOf copies texts and payload out with the
 * payload's scan attached. The dial options close the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "feed/channels.hpp"
#include "feed/connect.hpp"
#include "feed/dial.hpp"
#include "feed/event.hpp"
#include "lib/json/value.hpp"
#include "support/envelope.hpp"

namespace tarnel::feed {
namespace {

// Blanks around names are trimmed and empty pieces dropped, names keep their case, a repeated name
// appears once, and unknown names are kept. An empty or comma-only list gives an empty set.
TEST(Channels, ListIsTrimmedSplitAndTakenAsWritten) {
    struct Case {
        std::string list;
        ChannelSet set;
    } cases[] = {
        {" swaps , ,mimir,", {{"swaps", true}, {"mimir", true}}},
        {"SWAPS", {{"SWAPS", true}}},
        {"", {}},
        {",,", {}},
        {"pools,pools", {{"pools", true}}},
        {"foo", {{"foo", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseChannelList(c.list), c.set) << c.list;
}

// The query lists known channels in a fixed order (swaps, pools, inbound, mempool, mimir) whatever
// order the list gave. It drops unknown names and other spellings of a known one, so an
// all-unknown list still yields an empty channels= parameter.
TEST(Channels, SubscriptionFollowsKnownOrderAndIgnoresTheRest) {
    struct Case {
        std::string list;
        std::string url;
    } cases[] = {
        {"mimir,swaps", "wss://h/tarnel?channels=swaps,mimir"},
        {"swaps,pools,inbound,mempool,mimir", "wss://h/tarnel?channels=swaps,pools,inbound,mempool,mimir"},
        {"foo,SWAPS", "wss://h/tarnel?channels="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subscriptionURL("wss://h/tarnel", subscriptionList(parseChannelList(c.list))), c.url);
    }
    // An entry set to false is left out of the subscription.
    ChannelSet disabled{{"swaps", false}, {"pools", true}};
    EXPECT_EQ(subscriptionURL("ws://h/t?x=1", subscriptionList(disabled)), "ws://h/t?x=1?channels=pools");
}

TEST(Event, DecodesTheEnvelope) {
    // clang-format off
    struct Case {
        std::string message;
        bool ok;
        // The expected channel, type and payload bytes. An absent data key gives an empty payload,
        // and a null one the text null.
        tarnel::feed::testing::Envelope e;
    } cases[] = {
        {R"({"Channel":"swaps","TYPE":"heartbeat"})", true, {"swaps", "heartbeat", ""}},
        {R"({"channel":"pools","type":"update","data": {"a":1} })", true, {"pools", "update", R"({"a":1})"}},
        {R"( {"channel":null,"type":"x","data":null} )", true, {"", "x", "null"}},
        {"null", true, {"", "", ""}},
        // The feed's own layout, and messages that begin like it and are not.
        {R"({"channel":"swaps","type":"update","data":{"a":1}})", true, {"swaps", "update", R"({"a":1})"}},
        {R"({"channel":"swaps","type":"heartbeat"})", true, {"swaps", "heartbeat", ""}},
        {R"({"channel":"swaps","type":"update","data": [1, 2] })", true, {"swaps", "update", "[1, 2]"}},
        {R"({"channel":"swaps","type":"update","data":{"a":1}} )", true, {"swaps", "update", R"({"a":1})"}},
        {R"({"channel":"swaps","type":"update","data":{"a":1},"channel":"pools"})", true, {"pools", "update", R"({"a":1})"}},
        {R"({"channel":"swaps","type":"update","data":{"a":1},"DATA":[2]})", true, {"swaps", "update", "[2]"}},
        {R"({"channel":"sw\u0061ps","type":"update","data":1})", true, {"swaps", "update", "1"}},
        {R"({"channel":"swaps","type":"update","data":})", false, {}},
        {R"({"channel":"swaps","type":"update","data":{"a":1})", false, {}},
        {R"({"channel":"swaps","type":"update","data":{"a":1}}})", false, {}},
        {R"({"channel":"swaps","type":7,"data":1})", false, {}},
        {R"({"channel":"a","channel":"b","extra":[1,2]})", true, {"b", "", ""}},
        {R"({"\u0063hannel":"esc\u0061ped"})", true, {"escaped", "", ""}},
        {R"({"channel":7})", false, {}},
        {R"({"type":true})", false, {}},
        {"[]", false, {}},
        {R"("swaps")", false, {}},
        {"42", false, {}},
        {"", false, {}},
        {R"({"channel":"swaps"} x)", false, {}},
        {R"({"channel":"swaps"}{})", false, {}},
        {R"({"channel":"swaps")", false, {}},
    };
    // clang-format on
    event e;  // one for all of them, as a reader keeps it
    // Key names match in any case, a key given twice keeps its last value, and escapes are decoded
    // in keys and values. The payload keeps its inner bytes without the blanks around it. A
    // non-string channel or type fails, as do a top level that is neither an object nor null and
    // any bytes after the value.
    for (const auto& c : cases) {
        ASSERT_EQ(decodeEvent(c.message, e), c.ok) << c.message;
        if (!c.ok) continue;
        EXPECT_EQ(e.Channel.view, c.e.Channel) << c.message;
        EXPECT_EQ(e.Type.view, c.e.Type) << c.message;
        EXPECT_EQ(e.Data.bytes(), c.e.Data) << c.message;
    }
}

// The envelope is one level of nesting: its payload may have the rest,
// whichever way the message is laid out.
TEST(Event, APayloadNestsOneLevelLessThanTheMessage) {
    // arrays(2) is [[]]: depth brackets each way.
    const auto arrays = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    };
    // objects(3) is {"a":{"a":{}}}: depth - 1 wrappers around an empty object, then their closing
    // braces.
    const auto objects = [](int depth) {
        std::string s;
        for (int i = 1; i < depth; ++i) s += R"({"a":)";
        return s + "{}" + std::string(static_cast<std::size_t>(depth - 1), '}');
    };
    // The envelope itself takes one level, so the deepest payload accepted is one less than the
    // parser's limit. Each layout tries that depth and one more, for arrays and for objects.
    const int most = json::maxDepth - 1;
    struct Layout {
        const char* what;
        std::string before, after;
    } layouts[] = {
        {"the feed's own", R"({"channel":"swaps","type":"update","data":)", "}"},
        {"spaced", R"({"channel": "swaps", "type": "update", "data": )", " }"},
        {"reordered", R"({"data":)", R"(,"channel":"swaps","type":"update"})"},
    };
    // The limit must hold with the payload first as well as last and with blanks between tokens,
    // and both decoders must agree.
    for (const Layout& l : layouts) {
        for (const auto& [payload, ok] : {std::pair{arrays(most), true}, std::pair{arrays(most + 1), false},
                                          std::pair{objects(most), true}, std::pair{objects(most + 1), false}}) {
            const std::string message = l.before + payload + l.after;
            const auto e = tarnel::feed::testing::decodeEnvelope(message);
            // Only the first 8 bytes and the size are printed, so a failure names the payload
            // without dumping it.
            EXPECT_EQ(e.has_value(), ok) << l.what << ", " << payload.substr(0, 8) << " of " << payload.size();
            event v;
            EXPECT_EQ(decodeEvent(message, v), ok)
                << l.what << ", " << payload.substr(0, 8) << " of " << payload.size();
            if (e) {
                // An accepted payload comes back byte for byte.
                EXPECT_EQ(e->Data, payload) << l.what;
            }
        }
    }
}

// Each message must get the same verdict from decodeEvent, on the one reused view, as from the
// reference decoder. Messages the reference rejects stop after that check.
TEST(Event, TheViewDecodesAlikeAndBorrowsThePayload) {
    event v;
    for (const std::string message :
         {R"({"channel":"pools","type":"update","data": {"a":1} })", R"({"DATA":[1,"x"],"channel":"mempool"})",
          R"({"data":null})", R"({"channel":"swaps"})", "null", R"({"channel":7,"data":{}})",
          R"({"channel":"swaps","type":"update","data":{"a":1,"b":[2,{"c":3}]}})",
          R"({"channel":"swaps","type":"update","data":{"a":1},"data":{"b":2}})"}) {
        // One view for all of them, as a reader keeps it.
        const auto e = tarnel::feed::testing::decodeEnvelope(message);
        ASSERT_EQ(decodeEvent(message, v), e.has_value()) << message;
        if (!e) continue;
        EXPECT_EQ(v.Channel.view, e->Channel) << message;
        EXPECT_EQ(v.Type.view, e->Type) << message;
        EXPECT_EQ(v.Data.bytes(), e->Data) << message;
        // An empty payload means there was no data key, and its kind reads as null. Otherwise the
        // kind is what a full parse of the bytes gives.
        if (v.Data.bytes().empty()) {
            EXPECT_EQ(v.Data.kind(), json::Kind::null) << message;
        } else {
            EXPECT_EQ(v.Data.kind(), json::parse(v.Data.bytes())->kind) << message;
            // The members, as a scan of the payload alone finds them.
            json::Scanned alone;
            ASSERT_TRUE(alone.scan(v.Data.bytes())) << message;
            ASSERT_EQ(v.Data.members().size(), alone.members().size()) << message;
            for (std::size_t i = 0; i < alone.members().size(); ++i) {
                EXPECT_EQ(v.Data.members()[i].key, alone.members()[i].key) << message;
                EXPECT_EQ(v.Data.members()[i].value.raw, alone.members()[i].value.raw) << message;
            }
            // The payload's bytes lie inside message, so the view refers into the message it was
            // given rather than holding a copy. message must outlive any use of v.
            EXPECT_GE(v.Data.bytes().data(), message.data()) << message;
            EXPECT_LE(v.Data.bytes().data() + v.Data.bytes().size(), message.data() + message.size()) << message;
        }
    }
}

// The reader hands the loop what it decoded: the texts and the payload's
// bytes copied out of the message it read (which the next read overwrites),
// and the payload's scan with them, on those bytes wherever the message has
// since moved them. The loop then scans nothing again.
TEST(Event, AMessageCarriesItsPayloadsScanToTheLoop) {
    event v;
    for (const std::string message :
         {R"({"channel":"pools","type":"update","data":{"a":1,"b":[2]}})", R"({"channel":"x","type":"y","data":{}})",
          R"({"type":"t","data": [1, {"k":"a value past a short string"}] })",
          R"({"channel":"swaps","type":"heartbeat"})"}) {
        // This first decode checks that the message is accepted. It leaves v holding what it
        // found, as a reader's event still holds the previous message's when the next one is
        // decoded.
        ASSERT_TRUE(decodeEvent(message, v)) << message;
        std::string read = message;  // the reader's buffer
        ASSERT_TRUE(decodeEvent(read, v));
        tui::Msg msg = eventMsgOf(v);
        // Overwriting the read buffer after eventMsgOf means everything checked below must have
        // been copied out of it.
        read.assign(read.size(), '#');
        auto* e = std::any_cast<eventMsg>(&msg);
        ASSERT_TRUE(e);
        const auto plain = tarnel::feed::testing::decodeEnvelope(message);
        EXPECT_EQ(e->channel, plain->Channel);
        EXPECT_EQ(e->type, plain->Type);
        EXPECT_EQ(e->data, plain->Data);
        // The scan travels with the message and is tied to e->data's own bytes, not to the
        // overwritten buffer.
        const json::Scanned* scan = e->payload();
        ASSERT_TRUE(scan) << message;
        EXPECT_EQ(scan->bytes(), e->data);
        // An empty payload has no bytes to point at, so only a nonempty one is compared by
        // address.
        if (!e->data.empty()) {
            EXPECT_EQ(scan->bytes().data(), e->data.data());
        }
        json::Scanned fresh;
        // A fresh scan of the copied bytes must find the same members, with the same keys and raw
        // values.
        fresh.scanMember(e->data);
        ASSERT_EQ(scan->members().size(), fresh.members().size()) << message;
        for (std::size_t i = 0; i < fresh.members().size(); ++i) {
            EXPECT_EQ(scan->members()[i].key, fresh.members()[i].key) << message;
            EXPECT_EQ(scan->members()[i].value.raw, fresh.members()[i].value.raw) << message;
        }
    }
    // One made by hand carries none: the loop scans it.
    eventMsg byHand{"pools", "update", "{}"};
    EXPECT_EQ(byHand.payload(), nullptr);
}

// The dial options name the program in the user agent and offer compression;
// connectionOptions(false) turns that offer off.
TEST(Dial, OptionsCarryTheProgramAndTheOffer) {
    EXPECT_EQ(dialOptions().userAgent, "mossgrove-tarnel/1.0.0");
    EXPECT_TRUE(dialOptions().compress);
    EXPECT_FALSE(connectionOptions(false).compress);
}

}  // namespace
}  // namespace tarnel::feed
