/*
 * Tests the JSON scanner through parse, which returns a Value holding the kind and exact bytes of
 * the one value in a document, and through Members and Elements, which walk an object's or array's
 * children as Values of their own. Tables of valid and invalid documents pin down what counts as
 * JSON, including white space, literals, numbers, escapes and nesting limits. Strings are probed
 * with each kind of stop at every offset the scanner's block reads touch, and Scanned's plain flag
 * is checked alongside. The walk tests check order, exact bytes, nested walks and that a hand-made
 * Value never drives a walk out of its bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "support/json.hpp"

namespace tarnel::json {
namespace {

using namespace std::string_literals;

// why is printed with any failing row.
struct Doc {
    std::string text;
    const char* why;
};

TEST(Parse, AcceptsExactlyOneValueWithJsonWhiteSpaceAround) {
    const std::vector<Doc> valid = {
        {"null", "a bare literal"},
        {"true", "true"},
        {"false", "false"},
        {"0", "zero"},
        {"-0", "negative zero"},
        {"-12.5e+3", "fraction and signed exponent"},
        {"1E-2", "capital exponent"},
        {"0.0", "zero with fraction"},
        {R"("")", "empty string"},
        {R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", "every escape"},
        {R"("\ud800")", "a lone surrogate escape is still valid JSON"},
        {"\"\xff\xfe\"", "invalid UTF-8 inside a string is left to decodeString"},
        {"\"\x7f\"", "DEL is not a control byte for JSON"},
        {"{}", "empty object"},
        {"[]", "empty array"},
        {" \t\r\n{ \"a\" : [ 1 , { } , [ ] ] }\n", "white space everywhere it may stand"},
        {R"({"a":1,"a":2})", "duplicate keys are the reader's business"},
        {R"([[[[[[[[[["deep"]]]]]]]]]])", "nesting"},
        {R"({"channel":"pools","type":"update","data": {"a":1} })", "an envelope"},
    };
    for (const Doc& d : valid) {
        const auto v = parse(d.text);
        ASSERT_TRUE(v) << d.why << ": " << d.text;
        // The value's bytes are the document without the white space around it.
        const auto first = d.text.find_first_not_of(" \t\r\n");
        const auto last = d.text.find_last_not_of(" \t\r\n");
        EXPECT_EQ(v->raw, d.text.substr(first, last - first + 1)) << d.why;
    }
}

// Every row is a whole document that parse must return nothing for.
TEST(Parse, RejectsAnythingElse) {
    // clang-format off
    const std::vector<Doc> invalid = {
        {"", "empty input"},
        {"   ", "only white space"},
        {"nul", "truncated literal"},
        {"nulll", "literal with a tail"},
        {"True", "literals are lower case"},
        {"NaN", "not a number"},
        {"+1", "plus sign"},
        {"01", "leading zero"},
        {"-", "lone minus"},
        {"-a", "minus without digits"},
        {"1.", "fraction without digits"},
        {".5", "no integer part"},
        {"1e", "exponent without digits"},
        {"1e+", "signed exponent without digits"},
        {"0x10", "hex"},
        {"1 2", "two values"},
        {"{} {}", "two objects"},
        {"[] x", "garbage after the value"},
        {"\v1", "vertical tab is not JSON white space"},
        {"\xc2\xa0" "1", "no-break space is not JSON white space"},
        {"\"abc", "unterminated string"},
        {"\"a\nb\"", "raw line feed in a string"},
        {"\"a\tb\"", "raw tab in a string"},
        {"\"\x01\"", "raw control byte"},
        {"\"a\0b\""s, "raw NUL in a string"},
        {R"("\x41")", "unknown escape"},
        {R"("\u12")", "short unicode escape"},
        {R"("\u12G4")", "bad hex digit"},
        {"\"\\", "backslash at the end"},
        {"'a'", "single quotes"},
        {"[1,]", "trailing comma in an array"},
        {R"({"a":1,})", "trailing comma in an object"},
        {"[,1]", "leading comma"},
        {"[1 2]", "missing comma"},
        {R"({"a" 1})", "missing colon"},
        {R"({a:1})", "unquoted key"},
        {R"({1:1})", "number as key"},
        {R"({"a":})", "missing value"},
        {R"({"a"})", "key without value"},
        {"[1}", "mismatched close"},
        {R"({"a":1])", "mismatched close of an object"},
        {"[", "unclosed array"},
        {"{", "unclosed object"},
        {"]", "close without open"},
        {"[1]]", "one close too many"},
        {"{\"a\":1", "unclosed after a member"},
        {"[[]", "unclosed outer array"},
        {"/* c */ 1", "comments"},
    };
    // clang-format on
    for (const Doc& d : invalid) EXPECT_FALSE(parse(d.text)) << d.why << ": " << d.text;
}

TEST(Parse, StringsEndAtTheirFirstStopWhereverItFallsInAWord) {
    // The scanner reads strings sixteen and eight bytes at a time, and
    // thirty-two at a time past the first sixteen where the processor has
    // AVX2: put each kind of stop at every offset of the first blocks of
    // each width, with plain bytes around it, and check what it finds of the
    // string as well: whether it is printable ASCII without a backslash.
    struct Stop {
        std::string text;  // inside the quotes
        bool valid;
        std::string decoded;
        bool plain;
    };
    // plain is true only for printable ASCII without a backslash; the stray quote and the raw 0x1f
    // byte make the document invalid, while invalid UTF-8 bytes are accepted and decode to the
    // same replacement sequence.
    const std::vector<Stop> stops = {
        {"\"", false, "", false},  // closes the string early: a stray quote follows
        {"\\n", true, "\n", false},
        {"\\\\", true, "\\", false},
        {"\\u00e9", true, "\xC3\xA9", false},
        {"\x1f", false, "", false},
        {"\x7f", true, "\x7f", false},
        {"\x80", true, "\xEF\xBF\xBD", false},
        {"\xC3\xA9", true, "\xC3\xA9", false},
        {"\xFF", true, "\xEF\xBF\xBD", false},
        {" ", true, " ", true},
        {"~", true, "~", true},
    };
    for (const Stop& stop : stops) {
        // Offsets 0 to 119 put each stop at every position of the first blocks of all three
        // widths, and the three tail lengths vary what follows in the same block.
        for (std::size_t before = 0; before < 120; ++before) {
            for (const std::size_t after : {std::size_t{0}, std::size_t{11}, std::size_t{37}}) {
                const std::string text = std::string(before, 'a') + stop.text + std::string(after, 'b');
                const std::string doc = "\"" + text + "\"";
                const auto v = parse(doc);
                EXPECT_EQ(v.has_value(), stop.valid) << doc;
                if (!v) continue;
                EXPECT_EQ(testing::decodeString(v->raw),
                          std::string(before, 'a') + stop.decoded + std::string(after, 'b'))
                    << doc;
                Scanned s;
                // plain is only visible through Scanned's members, so the string is wrapped as the
                // value of an object.
                ASSERT_TRUE(s.scan("{\"k\":" + doc + "}")) << doc;
                EXPECT_EQ(s.members()[0].value.plain, stop.plain) << doc;
            }
        }
    }
}

TEST(Parse, ReportsTheKindOfTheValue) {
    const std::vector<std::pair<std::string, Kind>> cases = {
        {"null", Kind::null},     {"false", Kind::boolean}, {"-1", Kind::number},
        {R"("x")", Kind::string}, {"[]", Kind::array},      {" {} ", Kind::object},
    };
    for (const auto& [text, kind] : cases) {
        const auto v = parse(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(v->kind, kind) << text;
    }
}

// maxDepth levels parse and one more fails; 100000 opening brackets, closed or not, are refused
// without running out of stack.
TEST(Parse, NestingIsBoundedWithoutExhaustingTheStack) {
    const auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
    };
    EXPECT_TRUE(parse(nested(maxDepth, '[', ']')));
    EXPECT_FALSE(parse(nested(maxDepth + 1, '[', ']')));
    EXPECT_FALSE(parse(std::string(100000, '[')));
    EXPECT_FALSE(parse(nested(100000, '[', ']')));

    std::string objects;
    for (int i = 0; i < maxDepth; ++i) objects += R"({"a":)";
    objects += "1" + std::string(maxDepth, '}');
    // The value "1" sits inside maxDepth objects, which is allowed; the wrapped version below adds
    // one level and must fail.
    EXPECT_TRUE(parse(objects));
    EXPECT_FALSE(parse(R"({"a":)" + objects + "}"));
}

TEST(Parse, RemembersTheKindOfEveryOpenContainerAtAnyDepth) {
    // Objects and arrays alternate for 300 levels, across several words of the
    // scanner's stack; every closer must match its own opener.
    const int levels = 300;
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += i % 2 ? "[" : R"({"k":)";
        close.insert(0, i % 2 ? "]" : "}");
    }
    EXPECT_TRUE(parse(open + "1" + close));
    // The chosen levels sit on both sides of 64 and 128 as well as at the outermost and innermost
    // containers.
    for (const int level : {0, 63, 64, 65, 127, 128, 200, levels - 1}) {
        std::string wrong = close;
        // close is built innermost first, so level 0, the outermost container, owns the last
        // closer: level 0 maps to index 299.
        const std::size_t at = static_cast<std::size_t>(levels - 1 - level);
        // Swaps brace for bracket so exactly one closer names the wrong kind of container.
        wrong[at] = wrong[at] == '}' ? ']' : '}';
        EXPECT_FALSE(parse(open + "1" + wrong)) << "wrong closer at level " << level;
    }
}

// Turns kinds into words so a failing comparison prints readable items; "?" appears only for a
// value outside the enum.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::null: return "null";
        case Kind::boolean: return "boolean";
        case Kind::number: return "number";
        case Kind::string: return "string";
        case Kind::array: return "array";
        case Kind::object: return "object";
    }
    return "?";
}

// Collects what Members yields as "key=raw kind" items.
std::vector<std::string> members(std::string_view doc) {
    std::vector<std::string> out;
    const auto v = parse(doc);
    // A parse failure yields one "invalid" item, so a bad test document cannot match an expected
    // empty list.
    if (!v) return {"invalid"};
    Members m(*v);
    std::string_view key;
    Value value;
    while (m.next(key, value)) {
        std::string item(key);
        item += '=';
        item += value.raw;
        item += ' ';
        item += kindName(value.kind);
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<std::string> elements(std::string_view doc) {
    std::vector<std::string> out;
    const auto v = parse(doc);
    if (!v) return {"invalid"};
    Elements e(*v);
    Value value;
    while (e.next(value)) out.push_back(std::string(value.raw));
    return out;
}

TEST(Members, WalkTheMembersInOrderWithTheirExactBytes) {
    EXPECT_EQ(members("{}"), std::vector<std::string>{});
    // Raw values keep their inner white space, and brackets or quotes inside a string do not end
    // it early.
    EXPECT_EQ(members(" { \"a\" : 1 , \"b\":\"x\\\"}]\" ,\"c\" :[1, {\"d\":[]}],\"e\":{ } }"),
              (std::vector<std::string>{R"("a"=1 number)", R"("b"="x\"}]" string)", R"("c"=[1, {"d":[]}] array)",
                                        R"("e"={ } object)"}));
    EXPECT_EQ(members(R"({"n":null,"t":true,"f":false,"z":-0.5e1})"),
              (std::vector<std::string>{R"("n"=null null)", R"("t"=true boolean)", R"("f"=false boolean)",
                                        R"("z"=-0.5e1 number)"}));
    // Keys stay raw tokens: escapes are decoded on demand.
    EXPECT_EQ(members(R"({"a\"b\\":"\\"})"), (std::vector<std::string>{R"("a\"b\\"="\\" string)"}));
    // A walk over a value of the wrong kind yields nothing instead of failing.
    EXPECT_EQ(members("[1]"), std::vector<std::string>{}) << "an array has no members";
    EXPECT_EQ(members("\"{}\""), std::vector<std::string>{}) << "a string has no members";
}

TEST(Elements, WalkTheElementsInOrderWithTheirExactBytes) {
    EXPECT_EQ(elements("[]"), std::vector<std::string>{});
    EXPECT_EQ(elements("[ ]"), std::vector<std::string>{});
    EXPECT_EQ(elements(R"([1,"a]",[2,[3]] , {"x":"]"},null,true])"),
              (std::vector<std::string>{"1", R"("a]")", "[2,[3]]", R"({"x":"]"})", "null", "true"}));
    EXPECT_EQ(elements(R"(["\\\\","\\\"",""])"), (std::vector<std::string>{R"("\\\\")", R"("\\\"")", R"("")"}));
    EXPECT_EQ(elements(R"({"a":1})"), std::vector<std::string>{}) << "an object has no elements";
}

TEST(Members, NestedValuesCanBeWalkedInTurn) {
    const auto v = parse(R"({"list":[{"tx_id":"A"},{"tx_id":"B"}]})");
    ASSERT_TRUE(v);
    Members m(*v);
    std::string_view key;
    Value list;
    // Only the first member, the list, is taken; each element is then walked as an object of its
    // own.
    ASSERT_TRUE(m.next(key, list));
    Elements e(list);
    Value entry;
    std::vector<std::string> ids;
    while (e.next(entry)) {
        Members inner(entry);
        Value id;
        while (inner.next(key, id)) ids.push_back(testing::decodeString(id.raw));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "B"}));
}

TEST(Members, NeverReadPastAHandMadeValue) {
    // Not what parse would return, but the walk must still stay inside the
    // bytes, and end.
    for (const char* raw : {"{", "}", "{\"", "{\"a", "{\"a\"", "{\"a\":", "{\"a\":\"", "{\"a\":[", "{\"a\":1,", "{,}",
                            "{1:2}", "{\"\\\"}"}) {
        // The Value is built by hand from a kind and bytes, bypassing parse; the guard stops the
        // loop at ten items, and the check below requires the walk to end before that.
        Members m(Value{Kind::object, raw});
        std::string_view key;
        Value v;
        int guard = 0;
        while (m.next(key, v) && ++guard < 10) {
        }
        EXPECT_LT(guard, 10) << raw;
    }
    for (const char* raw : {"[", "]", "[\"", "[[", "[1,", "[,", "[\"\\\"]", "[}]", "[1]]", "[x]]"}) {
        Elements e(Value{Kind::array, raw});
        Value v;
        int guard = 0;
        while (e.next(v) && ++guard < 10) {
        }
        EXPECT_LT(guard, 10) << raw;
    }
}

}  // namespace
}  // namespace tarnel::json
