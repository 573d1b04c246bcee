/*
 * Tests reindent, which returns a valid JSON document laid out with two-space indentation and
 * nothing between tokens but that layout, or nullopt for anything parse would refuse. A table
 * fixes the layout rules: each member and element on its own line, empty containers kept on one
 * line, and tokens copied byte for byte. Two more tests cover deep nesting without recursion, the
 * shared maxDepth limit and the optional cap on output size.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/json/indent.hpp"
#include "lib/json/value.hpp"

namespace tarnel::json {
namespace {

// An empty indented means reindent must refuse the document; why is printed with a failing row.
struct Case {
    std::string doc;
    std::optional<std::string> indented;
    const char* why;
};

TEST(Reindent, PutsEveryMemberAndElementOnItsOwnLine) {
    // clang-format off
    const std::vector<Case> cases = {
        {R"({"a":1,"b":[true,{}]})",
         "{\n"
         "  \"a\": 1,\n"
         "  \"b\": [\n"
         "    true,\n"
         "    {}\n"
         "  ]\n"
         "}",
         "members, a nested array and an empty object"},
        {"null", "null", "a bare literal"},
        {" \n 42 \t", "42", "white space around the value is dropped"},
        {"{ }", "{}", "empty object on one line"},
        {"[\n]", "[]", "empty array on one line"},
        {"[[],{}]", "[\n  [],\n  {}\n]", "empty containers as elements"},
        {R"({"k" : { "x" : [ 1 ] } })",
         "{\n  \"k\": {\n    \"x\": [\n      1\n    ]\n  }\n}", "white space between tokens dropped"},
        {R"(["a\u00e9\"\\\/",1.50E+02,-0,false])",
         "[\n  \"a\\u00e9\\\"\\\\\\/\",\n  1.50E+02,\n  -0,\n  false\n]",
         "strings and numbers copied byte for byte"},
        {R"({"b":1,"a":2,"b":3})", "{\n  \"b\": 1,\n  \"a\": 2,\n  \"b\": 3\n}",
         "members keep their order, duplicates included"},
        {R"({"s":"a,b:{c}[d]"})", "{\n  \"s\": \"a,b:{c}[d]\"\n}",
         "structure inside a string is text"},
        {R"({"a":{},"b":[[],[{}],{"c":[]}]})",
         "{\n"
         "  \"a\": {},\n"
         "  \"b\": [\n"
         "    [],\n"
         "    [\n"
         "      {}\n"
         "    ],\n"
         "    {\n"
         "      \"c\": []\n"
         "    }\n"
         "  ]\n"
         "}",
         "empty containers nested in others stay on one line"},
        {R"(["\ud83d\ude00","\u0000","\t","é"])",
         "[\n  \"\\ud83d\\ude00\",\n  \"\\u0000\",\n  \"\\t\",\n  \"é\"\n]",
         "escapes are not decoded, UTF-8 is not escaped"},
        {"[1e400,0.10,123456789012345678901234567890,-1E-7]",
         "[\n  1e400,\n  0.10,\n  123456789012345678901234567890,\n  -1E-7\n]",
         "numbers beyond any machine type stay as written"},
        {"[01]", std::nullopt, "a leading zero"},
        {"{\"a\" 1}", std::nullopt, "a member without its colon"},
        {"[1,]", std::nullopt, "a trailing comma"},
        {"\"a\tb\"", std::nullopt, "a raw control byte in a string"},
        {"", std::nullopt, "empty payload"},
        {"hello", std::nullopt, "plain text"},
        {R"({"a":1)", std::nullopt, "truncated"},
        {"1 2", std::nullopt, "several values"},
        {R"({"a":1}})", std::nullopt, "one close too many"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(reindent(c.doc), c.indented) << c.why;
}

// Thousands of levels: the scanner keeps its own stack, so depth costs no
// call frames.
TEST(Reindent, IndentsThousandsOfLevels) {
    // Far deeper than any recursive reader could safely go, yet within the scanner's nesting
    // limit.
    constexpr std::size_t depth = 2500;
    std::string doc(depth, '[');
    doc += std::string(depth, ']');
    std::string expected;
    // For depth 3 this builds "[\n  [\n    []\n  ]\n]": every outer level opens on its own line,
    // the innermost empty pair stays together, and the closers follow at falling indents.
    for (std::size_t level = 0; level + 1 < depth; ++level) expected += std::string(2 * level, ' ') + "[\n";
    expected += std::string(2 * (depth - 1), ' ') + "[]";
    for (std::size_t level = depth - 1; level-- > 0;) expected += "\n" + std::string(2 * level, ' ') + "]";
    EXPECT_EQ(reindent(doc), expected);
}

TEST(Reindent, RefusesDeepNestingAndOversizedResults) {
    // Both an unclosed run and balanced nesting one level past maxDepth are refused.
    EXPECT_FALSE(reindent(std::string(100000, '[')));
    EXPECT_FALSE(reindent(std::string(maxDepth + 1, '[') + std::string(maxDepth + 1, ']')));

    // 200 levels of one element each: the indentation alone is about 80 kB.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Each of 200 levels adds two spaces of indent to its opener and its closer, so the output
    // grows with the square of the depth.
    const auto full = reindent(deep);
    ASSERT_TRUE(full);
    EXPECT_GT(full->size(), 40000u);
    // The second argument caps the result size: a cap equal to the full size still succeeds, one
    // byte less refuses.
    EXPECT_EQ(reindent(deep, full->size()), full);
    EXPECT_FALSE(reindent(deep, full->size() - 1));
}

}  // namespace
}  // namespace tarnel::json
