#pragma once
// A strict JSON scanner over borrowed bytes. Values are views of the exact
// bytes as written, so members can be handed on raw, decoded on demand, or
// re-indented without touching a single token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::json {

// Nesting deeper than this is rejected as invalid, whatever the input.
inline constexpr int maxDepth = 10000;

enum class Kind { null, boolean, number, string, array, object };

struct Value {
    Kind kind;
    std::string_view raw;  // the value's exact bytes, no white space around
    // A string the scanner found to be printable ASCII without a backslash:
    // its content is its text, and holds no control. False when not known.
    bool plain = false;
};

// Exactly one JSON value with only white space (space, tab, CR, LF) around it;
// anything else gives nothing. Never reads out of bounds and never recurses.
std::optional<Value> parse(std::string_view doc);

// Walks the members of an object value that parse returned (or one nested in
// it), in document order:
//   json::Members m(obj); std::string_view key; json::Value v;
//   while (m.next(key, v)) { ... }
// `key` is the raw key token, quotes included; decode it with decodeString.
// On a value of another kind there are no members. The walks trust that parse
// accepted the value and do not check the grammar again; given anything else
// they may stop early, but always stop, and never read outside the value's
// bytes.
class Members {
public:
    explicit Members(const Value& object);
    bool next(std::string_view& key, Value& value);

private:
    std::string_view rest_;
};

// Walks the elements of an array value, in document order.
class Elements {
public:
    explicit Elements(const Value& array);
    bool next(Value& element);

private:
    std::string_view rest_;
};

// Decodes a string token (quotes included) into `out`, replacing its content
// and reusing its capacity: escapes resolved, surrogate pairs joined, a lone
// surrogate and every byte of invalid UTF-8 become U+FFFD. A byte that does
// not begin a valid sequence (overlong forms and encoded surrogates
// included) is one bad byte. Text without surrounding quotes is decoded as
// it stands.
void decodeString(std::string_view token, std::string& out);
// The same as a view: of the token's own content when that needs no decoding
// (no escape, valid UTF-8), which is the common case and copies nothing;
// otherwise of `storage`, which then holds the decoded text.
std::string_view decodeStringView(std::string_view token, std::string& storage);
// The length of the string token `text` begins with, quotes included, when
// its content is plain: printable ASCII without a backslash, which is its
// text as it stands. 0 when text begins with no such token.
std::size_t plainStringToken(std::string_view text);

// An integer literal (no fraction, no exponent; "-0" is 0) within signed 64
// bits; anything else, a number out of range included, gives nothing.
std::optional<std::int64_t> toInt64(const Value& v);

}  // namespace tarnel::json
