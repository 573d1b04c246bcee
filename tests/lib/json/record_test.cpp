#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/json/record.hpp"

namespace tarnel::json {
namespace {

// The feed's envelope, decoded the way the feed client decodes it.
struct Envelope {
    std::string channel, type;
    Raw data;
};

struct EnvelopeCase {
    std::string message;
    Status status;
    std::string channel, type, data;
    const char* why;
};

TEST(Record, DecodesTheFeedEnvelope) {
    // clang-format off
    const std::vector<EnvelopeCase> cases = {
        {R"({"channel":"pools","type":"update","data": {"a":1} })", Status::ok, "pools", "update",
         R"({"a":1})", "data keeps the exact bytes without the white space around"},
        {R"({"channel":"x","type":"y","data":{ "a" : [ 1 ,2 ] }})", Status::ok, "x", "y",
         R"({ "a" : [ 1 ,2 ] })", "white space inside data is kept"},
        {R"({"Channel":"swaps","TYPE":"heartbeat"})", Status::ok, "swaps", "heartbeat", "",
         "keys match without regard to case; missing data stays empty"},
        {R"({"channel":"a","type":"b","data":null})", Status::ok, "a", "b", "null",
         "data null is kept as the four bytes"},
        {R"({"channel":null,"type":null,"data":"s"})", Status::ok, "", "", R"("s")",
         "null channel and type stay empty"},
        {R"({"data":7,"unknown":{"deep":[1,2,{"x":null}]},"channel":"c"})", Status::ok, "c", "",
         "7", "unknown members are skipped, whatever they hold"},
        {R"({"channel":"first","channel":"second"})", Status::ok, "second", "", "",
         "a key given twice keeps the later value"},
        {R"({"channel":"caf\u00e9\n","type":"t"})", Status::ok, "caf\xC3\xA9\n", "t", "",
         "channel text is decoded"},
        {"null", Status::ok, "", "", "", "null as the whole message: an empty envelope"},
        {" \n{}\t", Status::ok, "", "", "", "an empty object"},
        {R"({"channel":7})", Status::mismatch, "", "", "", "channel of another kind"},
        {R"({"channel":"a","type":true,"data":1})", Status::mismatch, "a", "", "1",
         "a mistyped member leaves only its own field"},
        {"[]", Status::mismatch, "", "", "", "top-level array"},
        {R"("channel")", Status::mismatch, "", "", "", "top-level string"},
        {"12", Status::mismatch, "", "", "", "top-level number"},
        {"true", Status::mismatch, "", "", "", "top-level boolean"},
        {"", Status::invalid, "", "", "", "empty message"},
        {R"({"channel":"a"} x)", Status::invalid, "", "", "", "garbage after the value"},
        {R"({"channel":"a"}{})", Status::invalid, "", "", "", "two values"},
        {R"({"channel":"a","type":"b")", Status::invalid, "", "", "", "truncated"},
        {R"({"channel":"a","data":[1,}])", Status::invalid, "", "", "", "bad JSON inside data"},
    };
    // clang-format on
    for (const EnvelopeCase& c : cases) {
        Envelope e;
        Record r;
        r.field("channel", e.channel).field("type", e.type).field("data", e.data);
        EXPECT_EQ(r.decode(c.message), c.status) << c.why;
        EXPECT_EQ(e.channel, c.channel) << c.why;
        EXPECT_EQ(e.type, c.type) << c.why;
        EXPECT_EQ(e.data.bytes, c.data) << c.why;
    }
}

// A record of every field type, prefilled so that "left unchanged" shows.
struct Sample {
    std::string s = "s0";
    std::int64_t n = 7;
    bool b = true;
    Raw raw{"r0"};

    Record record() {
        Record r;
        r.field("s", s).field("n", n).field("b", b).field("raw", raw);
        return r;
    }
};

TEST(Record, EachFieldTakesOnlyItsOwnTypeAndAMismatchTouchesNoOtherField) {
    struct Case {
        const char* doc;
        Status status;
        std::string s;
        std::int64_t n;
        bool b;
        std::string raw;
    };
    const std::vector<Case> cases = {
        {R"({"s":"x","n":-3,"b":false,"raw":[1]})", Status::ok, "x", -3, false, "[1]"},
        {R"({"s":null,"n":null,"b":null,"raw":null})", Status::ok, "s0", 7, true, "null"},
        {R"({"s":1,"n":2,"b":false,"raw":"q"})", Status::mismatch, "s0", 2, false, R"("q")"},
        {R"({"s":"x","n":"2","b":false})", Status::mismatch, "x", 7, false, "r0"},
        {R"({"s":"x","n":1.0})", Status::mismatch, "x", 7, true, "r0"},
        {R"({"n":1e3,"s":"x"})", Status::mismatch, "x", 7, true, "r0"},
        {R"({"n":9223372036854775808})", Status::mismatch, "s0", 7, true, "r0"},
        {R"({"n":-9223372036854775808})", Status::ok, "s0", INT64_MIN, true, "r0"},
        {R"({"n":-0})", Status::ok, "s0", 0, true, "r0"},
        {R"({"b":"true","s":"x"})", Status::mismatch, "x", 7, true, "r0"},
        {R"({"b":0})", Status::mismatch, "s0", 7, true, "r0"},
        {R"({"s":{"x":1},"n":[1]})", Status::mismatch, "s0", 7, true, "r0"},
        {R"({"s":"x","s":2})", Status::mismatch, "x", 7, true, "r0"},
        {R"({"s":"a","n":1,"b":false,"raw":1,)", Status::invalid, "s0", 7, true, "r0"},
        {R"({"s":"a"} {"s":"b"})", Status::invalid, "s0", 7, true, "r0"},
        {"null", Status::ok, "s0", 7, true, "r0"},
        {R"(["s","x"])", Status::mismatch, "s0", 7, true, "r0"},
    };
    for (const Case& c : cases) {
        Sample v;
        EXPECT_EQ(v.record().decode(c.doc), c.status) << c.doc;
        EXPECT_EQ(v.s, c.s) << c.doc;
        EXPECT_EQ(v.n, c.n) << c.doc;
        EXPECT_EQ(v.b, c.b) << c.doc;
        EXPECT_EQ(v.raw.bytes, c.raw) << c.doc;
    }
}

TEST(Record, KeysMatchExactlyOrWithoutRegardToCase) {
    struct Case {
        std::string doc;
        std::string expected;  // the value of the field "kind"; "-" when untouched
        const char* why;
    };
    const std::vector<Case> cases = {
        {R"({"kind":"x"})", "x", "exact"},
        {R"({"KIND":"x"})", "x", "ASCII upper case"},
        {R"({"kInD":"x"})", "x", "mixed case"},
        {R"({"k\u0069nd":"x"})", "x", "an escaped letter is compared decoded"},
        {R"({"\u212Aind":"x"})", "x", "KELVIN SIGN folds with k (escaped)"},
        {"{\"\xE2\x84\xAAIND\":\"x\"}", "x", "KELVIN SIGN folds with k (raw UTF-8)"},
        {R"({"kind ":"x"})", "-", "a trailing space is another name"},
        {R"({"kin":"x"})", "-", "a prefix is another name"},
        {R"({"kinds":"x"})", "-", "a longer name is another name"},
        {"{\"kin\xFF\":\"x\"}", "-", "a bad byte matches nothing"},
        {R"({"KIND":"x","kind":"y"})", "y", "the later member wins"},
        {R"({"kind":"y","KIND":"x"})", "x", "the later member wins, also when folded"},
    };
    for (const Case& c : cases) {
        std::string kind = "-";
        Record r;
        r.field("kind", kind);
        EXPECT_EQ(r.decode(c.doc), Status::ok) << c.why;
        EXPECT_EQ(kind, c.expected) << c.why;
    }
}

TEST(Record, FoldingIsSimpleCaseFoldingBeyondAscii) {
    struct Case {
        std::string field, key;
        bool matches;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"swap", "\xC5\xBFWAP", true},                   // long s folds with s
        {"\xCF\x83", "\xCE\xA3", true},                  // sigma and capital sigma
        {"\xCF\x83", "\xCF\x82", true},                  // final sigma
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // é and É
        {"\xC3\x9F", "\xE1\xBA\x9E", true},              // ß and capital sharp s
        {"ss", "\xC3\x9F", false},                       // no expansion to "ss"
        {"i", "\xC4\xB0", false},                        // dotted capital I stays itself
        {"k", "\xE2\x84\xAA", true},                     // a non-ASCII key against an ASCII name
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string target = "-";
        Record r;
        r.field(c.field, target);
        r.decode("{\"" + c.key + "\":\"hit\"}");
        EXPECT_EQ(target == "hit", c.matches) << c.field << " / " << c.key;
    }
}

TEST(Record, MembersInAnyOrderFindTheirFields) {
    // The search for a key's field starts where the last one ended; one
    // Record decodes documents in every order, with unknown and folded keys.
    std::string a, b, c;
    Record r;
    r.field("aa", a).field("bb", b).field("cc", c);
    const std::vector<std::string> docs = {
        R"({"aa":"1","bb":"2","cc":"3"})",          R"({"cc":"3","bb":"2","aa":"1"})",
        R"({"bb":"2","x":0,"cc":"3","aa":"1"})",    R"({"cc":"3","aa":"1","BB":"2"})",
        R"({"aa":"1","cc":"3","bb":"2","aa":"1"})",
    };
    for (int round = 0; round < 2; ++round) {
        for (const std::string& doc : docs) {
            a = b = c = "-";
            EXPECT_EQ(r.decode(doc), Status::ok) << doc;
            EXPECT_EQ(a + b + c, "123") << doc;
            Scanned s;
            ASSERT_TRUE(s.scan(doc));
            a = b = c = "-";
            EXPECT_EQ(r.decode(s), Status::ok) << doc;
            EXPECT_EQ(a + b + c, "123") << doc;
        }
    }
}

TEST(Record, NamesOfEveryLengthMatchOnlyThemselves) {
    // Names are compared a word at a time: a key that differs from one in a
    // single byte, at any place, must not select it.
    for (std::size_t n = 1; n <= 24; ++n) {
        std::string name;
        for (std::size_t i = 0; i < n; ++i) name += static_cast<char>('a' + i % 26);
        for (std::size_t at = 0; at <= n; ++at) {
            std::string key = name;
            if (at < n) key[at] = '_';
            std::string target = "-";
            Record r;
            r.field(name, target);
            ASSERT_EQ(r.decode("{\"" + key + "\":\"x\"}"), Status::ok);
            EXPECT_EQ(target, at == n ? "x" : "-") << name << " " << key;
        }
    }
}

TEST(Record, AnExactMatchBeatsAFoldedOne) {
    std::string lower = "-", upper = "-";
    Record r;
    r.field("a", lower).field("A", upper);
    EXPECT_EQ(r.decode(R"({"A":"1"})"), Status::ok);
    EXPECT_EQ(lower, "-");
    EXPECT_EQ(upper, "1");
    EXPECT_EQ(r.decode(R"({"a":"2"})"), Status::ok);
    EXPECT_EQ(lower, "2");
    EXPECT_EQ(upper, "1");

    // With no exact match, the folded match goes to the first field defined.
    std::string first = "-", second = "-";
    Record f;
    f.field("tx", first).field("TX", second);
    EXPECT_EQ(f.decode(R"({"Tx":"3"})"), Status::ok);
    EXPECT_EQ(first, "3");
    EXPECT_EQ(second, "-");
}

TEST(Record, ATextFieldBorrowsFromTheDocumentUnlessItMustDecode) {
    struct Case {
        std::string doc;
        Status status;
        std::string text;
        bool borrowed;  // a view of the document
        bool plain;     // printable ASCII, as the scan found it
    };
    const std::vector<Case> cases = {
        {R"({"t":"plain"})", Status::ok, "plain", true, true},
        {R"({"T":"folded key"})", Status::ok, "folded key", true, true},
        {"{\"t\":\"caf\xC3\xA9\"}", Status::ok, "caf\xC3\xA9", true, false},
        {R"({"t":"tab\there"})", Status::ok, "tab\there", false, false},
        {R"({"t":"a","t":"\u0062"})", Status::ok, "b", false, false},
        {R"({"t":"\u0062","t":"a"})", Status::ok, "a", true, true},
        {R"({"t":null})", Status::ok, "before", false, false},
        {R"({"t":7,"u":"x"})", Status::mismatch, "before", false, false},
        {R"({"t":"x",)", Status::invalid, "before", false, false},
    };
    for (const Case& c : cases) {
        Text t;
        t.view = "before";
        Record r;
        r.field("t", t);
        EXPECT_EQ(r.decode(c.doc), c.status) << c.doc;
        EXPECT_EQ(t.view, c.text) << c.doc;
        const bool inDoc =
            t.view.data() >= c.doc.data() && t.view.data() + t.view.size() <= c.doc.data() + c.doc.size();
        EXPECT_EQ(inDoc, c.borrowed) << c.doc;
        EXPECT_EQ(t.plain, c.plain) << c.doc;
        // The same from the members a scan recorded.
        Scanned s;
        if (c.status == Status::invalid || !s.scan(c.doc)) continue;
        Text u;
        u.view = "before";
        Record again;
        again.field("t", u);
        EXPECT_EQ(again.decode(s), c.status) << c.doc;
        EXPECT_EQ(u.view, c.text) << c.doc;
        EXPECT_EQ(u.plain, c.plain) << c.doc;
    }
}

TEST(Record, AValueFieldTakesWhatARawTakesWithoutCopying) {
    for (const std::string doc : {R"({"r":{"a":[1,2]}})", R"({"r":null})", R"({"R":"x","r":-1.5e3})", R"({"s":1})",
                                  R"({"r":true,"s":"x"})", R"({"r":[1,})"}) {
        Raw raw{"before"};
        Value value{Kind::boolean, "before"};
        Record withRaw, withValue;
        withRaw.field("r", raw);
        withValue.field("r", value);
        EXPECT_EQ(withValue.decode(doc), withRaw.decode(doc)) << doc;
        EXPECT_EQ(value.raw, raw.bytes) << doc;
        if (value.raw != "before") {
            const auto parsed = parse(value.raw);
            ASSERT_TRUE(parsed) << doc;
            EXPECT_EQ(value.kind, parsed->kind) << doc;
            EXPECT_GE(value.raw.data(), doc.data()) << doc;
            EXPECT_LE(value.raw.data() + value.raw.size(), doc.data() + doc.size()) << doc;
        }
    }
}

TEST(Record, DecodesTheElementsOfAScannedList) {
    // The swaps snapshot: a list of records, each decoded in turn from its
    // own bytes.
    const auto doc = parse(R"([{"tx_id":"A","source_asset":"BTC.BTC"},{"tx_id":"B"},7])");
    ASSERT_TRUE(doc);
    std::vector<Status> statuses;
    std::vector<std::string> ids;
    Elements entries(*doc);
    Value entry;
    while (entries.next(entry)) {
        std::string id, source;
        Record r;
        r.field("tx_id", id).field("source_asset", source);
        statuses.push_back(r.decode(entry.raw));
        ids.push_back(id + ":" + source);
    }
    EXPECT_EQ(statuses, (std::vector<Status>{Status::ok, Status::ok, Status::mismatch}));
    EXPECT_EQ(ids, (std::vector<std::string>{"A:BTC.BTC", "B:", ":"}));
}

// What a Scanned field holds, as text: kind, bytes and each member.
std::string describe(const Scanned& s) {
    if (!s.valid()) return "invalid";
    std::string out = std::to_string(static_cast<int>(s.kind())) + " " + std::string(s.bytes());
    for (const Member& m : s.members()) out += " | " + std::string(m.key) + "=" + std::string(m.value.raw);
    return out;
}

TEST(Record, AScannedFieldRecordsItsMembersInTheSamePass) {
    struct Case {
        std::string doc;
        Status status;
        std::string data;  // describe() of the field, after an earlier document filled it
    };
    const std::vector<Case> cases = {
        {R"({"data":{"a":1,"b":[1,{"c":2}],"d":"x\"y","e":{}}})", Status::ok,
         R"(5 {"a":1,"b":[1,{"c":2}],"d":"x\"y","e":{}} | "a"=1 | "b"=[1,{"c":2}] | "d"="x\"y" | "e"={})"},
        // A "data" deeper down is no concern of the envelope's.
        {R"({"x":{"data":{"q":1}},"data":{"a":true},"y":[{"data":2}]})", Status::ok, R"(5 {"a":true} | "a"=true)"},
        // The later of two members wins, its members only.
        {R"({"data":{"a":1},"DATA":{"b":2}})", Status::ok, R"(5 {"b":2} | "b"=2)"},
        {R"({"data":{"a":1},"data":7})", Status::ok, "2 7"},
        {R"({"data":[{"a":1}]})", Status::ok, R"(4 [{"a":1}])"},
        {R"({"data":null})", Status::ok, "0 null"},
        {R"({"data":{"a":1,"a":2}})", Status::ok, R"(5 {"a":1,"a":2} | "a"=1 | "a"=2)"},
        // Absent: left as it was, here emptied beforehand as the feed's reader does.
        {R"({"channel":"x"})", Status::ok, "0 "},
        {R"({"data":{"a":1},"b":)", Status::invalid, "0 "},
    };
    Scanned data;
    for (const Case& c : cases) {
        Record r;
        r.field("data", data);
        // Something else first, so that nothing of it may stay.
        ASSERT_EQ(r.decode(std::string_view(R"({"data":{"stale":1,"old":[2]}})")), Status::ok);
        data.clear();
        EXPECT_EQ(r.decode(std::string_view(c.doc)), c.status) << c.doc;
        if (c.status == Status::ok) {
            EXPECT_EQ(describe(data), c.data) << c.doc;
            // The same as a scan of the value alone, and as the walk over
            // the already scanned document.
            Scanned alone;
            if (!data.bytes().empty()) {
                ASSERT_TRUE(alone.scan(data.bytes())) << c.doc;
                EXPECT_EQ(describe(alone), describe(data)) << c.doc;
            }
            Scanned whole, walked;
            ASSERT_TRUE(whole.scan(c.doc)) << c.doc;
            Record byWalk;
            byWalk.field("data", walked);
            EXPECT_EQ(byWalk.decode(whole), Status::ok) << c.doc;
            EXPECT_EQ(describe(walked), describe(data)) << c.doc;
        } else {
            EXPECT_TRUE(data.members().empty()) << c.doc;
        }
    }
}

TEST(Scanned, AFlatObjectReadsAsTheGeneralWalkReadsIt) {
    // An object of scalars without white space takes a loop of its own; the
    // rest, and every error, the general walk. Both must give the same.
    const std::vector<std::string> docs = {
        R"({"a":1,"b":"x","c":true,"d":false,"e":null,"f":-1.5e3,"g":0})",
        "{}",
        R"({"a":"\u00e9\"","b":"caf)"
        "\xC3\xA9"
        R"(","c":"\u007f"})",
        R"({"a":1,"a":2})",
        R"({"a":1,"b":{"c":2}})",
        R"({"a":[1],"b":2})",
        R"({"a":1 ,"b":2})",
        R"( {"a":1})",
        R"({"a":1} )",
        R"({"a":01})",
        R"({"a":1,})",
        R"({"a":1)",
        R"({"a":1}x)",
        R"({"a":1}})",
        R"({"a":tru})",
        R"({"a":-})",
        R"({"a"})",
        R"({"a":1,)",
        R"({"a":"x)",
        R"({)",
        R"({1:2})",
        "[1,2]",
        R"("x")",
    };
    for (const std::string& doc : docs) {
        Scanned flat;
        const bool ok = flat.scan(doc);
        // The general walk, as an envelope's field gets it.
        Scanned walked;
        Record r;
        r.field("data", walked);
        const std::string envelope = "{\"data\":" + doc + "}";
        const Status status = r.decode(std::string_view(envelope));
        ASSERT_EQ(ok, status == Status::ok) << doc;
        EXPECT_EQ(flat.bytes(), doc) << doc;
        if (!ok) {
            EXPECT_TRUE(flat.members().empty()) << doc;
            continue;
        }
        // The scan keeps white space around the value in its bytes; the
        // envelope's field does not.
        EXPECT_EQ(flat.value().raw, walked.bytes()) << doc;
        EXPECT_EQ(describe(flat).substr(flat.bytes().size() + 2), describe(walked).substr(walked.bytes().size() + 2))
            << doc;
        EXPECT_EQ(flat.kind(), walked.kind()) << doc;
        for (std::size_t i = 0; i < flat.members().size(); ++i)
            EXPECT_EQ(flat.members()[i].value.plain, walked.members()[i].value.plain) << doc << " member " << i;
    }
}

// A member's value scanned on its own stands one level down, inside its
// object: it may nest as deep as it may when the object is walked whole.
TEST(Scanned, AMemberValueNestsOneLevelLessThanADocument) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    };
    Scanned doc;
    EXPECT_TRUE(doc.scan(nested(maxDepth)));
    EXPECT_TRUE(doc.scanMember(nested(maxDepth - 1)));
    EXPECT_FALSE(doc.scanMember(nested(maxDepth)));
    Scanned data;
    Record r;
    r.field("data", data);
    EXPECT_EQ(r.decode(std::string_view("{\"data\":" + nested(maxDepth - 1) + "}")), Status::ok);
    EXPECT_EQ(r.decode(std::string_view("{\"data\":" + nested(maxDepth) + "}")), Status::invalid);
}

TEST(Record, DecodesTheMembersAScanRecorded) {
    Scanned doc;
    ASSERT_TRUE(doc.scan(R"( {"Count":3,"count":"x","name":"a\u0062","skip":{"count":9}} )"));
    std::int64_t count = 0;
    std::string name;
    Record r;
    r.field("count", count).field("name", name);
    // "Count" folds onto count and is taken; the later "count" is a string
    // that does not fit: a mismatch, and the field keeps 3, as when the
    // bytes are decoded. The nested "count" is no member of the top level.
    EXPECT_EQ(r.decode(doc), Status::mismatch);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(name, "ab");

    Scanned bad;
    EXPECT_FALSE(bad.scan("{\"a\":"));
    EXPECT_EQ(r.decode(bad), Status::invalid);
    EXPECT_EQ(bad.bytes(), "{\"a\":");
    Scanned list;
    ASSERT_TRUE(list.scan("[1]"));
    EXPECT_EQ(r.decode(list), Status::mismatch);
    EXPECT_EQ(r.decode(Scanned{}), Status::ok);
}

// A scan that goes with its bytes: copied out of the document they were
// scanned in (which is then overwritten), or moved with a string whose short
// text moves with it, it reads as a scan of the bytes where they are now.
TEST(Scanned, AScanMovedOntoItsBytesReadsAsAFreshScan) {
    for (const std::string& doc :
         {std::string(R"({"a":1,"b":[2,{"c":"x"}],"d":"e"})"), std::string("{}"), std::string(R"({"k":"v"})"),
          std::string("[1,2,3]"), std::string("null"), std::string(R"("a string of some length, past a short string")"),
          std::string("{\"a\": {\n  \"b\" : 2 } }")}) {
        std::string message = "   " + doc + "   ";
        Scanned scan;
        ASSERT_TRUE(scan.scanMember(message)) << doc;
        std::string copy(scan.bytes());
        scan.moveTo(copy.data());
        message.assign(message.size(), '#');  // the old place is gone
        Scanned fresh;
        ASSERT_TRUE(fresh.scanMember(copy)) << doc;
        const std::string expected = describe(fresh);
        EXPECT_EQ(describe(scan), expected) << doc;
        EXPECT_EQ(scan.bytes().data(), copy.data());

        // Moved again with its string: a short one's bytes move too.
        std::string moved = std::move(copy);
        copy.assign(32, '#');
        scan.moveTo(moved.data());
        EXPECT_EQ(describe(scan), expected) << doc;
    }
    // No bytes at all: nothing to follow.
    Scanned empty;
    empty.moveTo("x");
    EXPECT_TRUE(empty.bytes().empty());
    EXPECT_EQ(empty.kind(), Kind::null);
}

}  // namespace
}  // namespace tarnel::json
