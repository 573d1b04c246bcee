// Random and mutated documents through every entry point of the JSON layer,
// checked against a small recursive reader written independently of the
// scanner. A fixed seed keeps every run the same.

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/json/indent.hpp"
#include "lib/json/record.hpp"
#include "lib/json/value.hpp"
#include "support/json.hpp"

namespace tarnel::json {
namespace {

// The reference: recursive descent over RFC 8259 that yields the document
// with all white space between tokens removed, or nothing.
class Reference {
public:
    // Skips leading space, reads one value, skips trailing space and then requires the whole input
    // to be consumed, so trailing garbage or a second value gives nullopt.
    static std::optional<std::string> compact(const std::string& s) {
        Reference r(s);
        r.space();
        if (!r.value(0)) return std::nullopt;
        r.space();
        // This end check is also what rejects a literal with a tail such as "nulll" and a leading
        // zero such as "01", since value and number stop early on those.
        if (r.i_ != s.size()) return std::nullopt;
        return r.out_;
    }

private:
    explicit Reference(const std::string& s) : s_(s) {}

    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool take(char c) {
        if (!at(c)) return false;
        out_ += c;
        ++i_;
        return true;
    }
    // Only the four JSON white space bytes are skipped; vertical tab and non-ASCII spaces are left
    // and then fail as values.
    void space() {
        while (i_ < s_.size() && std::string_view(" \t\r\n").find(s_[i_]) != std::string_view::npos) ++i_;
    }
    bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
    bool digits() {
        if (!digit()) return false;
        while (digit()) take(s_[i_]);
        return true;
    }

    // depth counts how many containers are open around this value and is checked against maxDepth
    // on entry.
    bool value(int depth) {
        if (depth > maxDepth) return false;
        if (at('{')) return object(depth + 1);
        if (at('[')) return array(depth + 1);
        if (at('"')) return string();
        // Literals are matched as a prefix of the remaining input; whatever follows is judged by
        // the caller.
        for (const char* lit : {"true", "false", "null"}) {
            if (s_.compare(i_, std::strlen(lit), lit) == 0) {
                out_ += lit;
                i_ += std::strlen(lit);
                return true;
            }
        }
        return number();
    }
    bool object(int depth) {
        take('{');
        space();
        if (take('}')) return true;
        for (;;) {
            space();
            if (!at('"') || !string()) return false;
            space();
            if (!take(':')) return false;
            space();
            if (!value(depth)) return false;
            space();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }
    bool array(int depth) {
        take('[');
        space();
        if (take(']')) return true;
        for (;;) {
            space();
            if (!value(depth)) return false;
            space();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }
    bool string() {
        take('"');
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c < 0x20) return false;
            if (take('"')) return true;
            if (c != '\\') {
                take(s_[i_]);
                continue;
            }
            take('\\');
            if (i_ >= s_.size()) return false;
            const char e = s_[i_];
            if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                take(e);
            } else if (e == 'u') {
                take('u');
                for (int k = 0; k < 4; ++k)
                    if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])) || !take(s_[i_]))
                        return false;
            } else {
                return false;
            }
        }
        return false;
    }
    // Optional minus, then a single zero or a run of digits, then an optional fraction and an
    // optional exponent with an optional sign; a plus sign or a dot without digits before them is
    // rejected.
    bool number() {
        take('-');
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    // Only a reference is held, so the input must outlive the Reference; compact keeps it alive
    // for the whole call.
    const std::string& s_;
    std::size_t i_ = 0;
    std::string out_;
};

// Every document, mutation and byte string comes from one mt19937, so the seed fixes the entire
// sequence of inputs.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // Uniform over 0 to n-1; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string document() {
        std::string out;
        space(out);
        value(out, 0);
        space(out);
        return out;
    }

    // Makes one to three edits, each at a random position: overwrite a byte, insert one, erase
    // one, truncate there, or duplicate up to seven bytes in place; the byte comes from a
    // JSON-heavy alphabet three times in four and is any byte otherwise.
    std::string mutate(std::string doc) {
        static const std::string alphabet =
            std::string("{}[],:\"\\ \t\n0123456789-+.eEtrufalsnu") + '\0' + "\x1f\x7f\x80\xc3\xed\xff";
        const int edits = 1 + below(3);
        for (int e = 0; e < edits; ++e) {
            // On an empty document only the insert and the truncate to zero can act, and both use
            // position 0.
            const std::size_t at = doc.empty() ? 0 : static_cast<std::size_t>(below(int(doc.size())));
            const char c = below(4) == 0 ? char(below(256)) : alphabet[below(int(alphabet.size()))];
            switch (below(5)) {
                case 0:
                    if (!doc.empty()) doc[at] = c;
                    break;
                case 1: doc.insert(doc.begin() + std::ptrdiff_t(at), c); break;
                case 2:
                    if (!doc.empty()) doc.erase(at, 1);
                    break;
                case 3: doc.resize(at); break;
                default:
                    if (!doc.empty()) doc.insert(at, doc.substr(at, static_cast<std::size_t>(below(8))));
            }
        }
        return doc;
    }

    // Zero to 39 uniformly random bytes, which are almost never valid JSON.
    std::string bytes() {
        std::string out(static_cast<std::size_t>(below(40)), '\0');
        for (char& c : out) c = char(below(256));
        return out;
    }

private:
    void space(std::string& out) {
        static const char* spaces[] = {"", "", "", " ", "\n", "\t ", "\r\n  "};
        out += spaces[below(7)];
    }

    // For keys, two times in three one of the listed names is used, including the names check()
    // binds in its Record and variants of them; otherwise the string is zero to four pieces, among
    // them escapes, lone surrogate escapes, raw multi-byte and invalid bytes, and structural
    // characters that must stay text.
    void string(std::string& out, bool key) {
        static const char* keys[] = {"s", "n", "b", "raw", "S", "RAW", "\\u0073", "x", "\xE2\x84\xAA"};
        // clang-format off
        static const char* pieces[] = {"a",       "Z",        " ",         "\\n",          "\\\"",
                                       "\\\\",    "\\/",      "\\u00e9",   "\\uD83D\\uDE00", "\\uD800",
                                       "\\uDC00", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF",  "\xC3",
                                       "\xED\xA0\x80", "\\t",  "{[,:]}"};
        // clang-format on
        out += '"';
        if (key && below(3) != 0) {
            out += keys[below(9)];
        } else {
            for (int n = below(5); n > 0; --n) out += pieces[below(18)];
        }
        out += '"';
    }

    void value(std::string& out, int depth) {
        // From depth 5 on only scalars (choices 0 to 4) can be picked, which bounds nesting a few
        // levels deep; objects and arrays hold zero to three items.
        const int pick = below(depth >= 5 ? 5 : 8);
        // Includes the largest 64-bit signed value and the one just past it, so integer fields see
        // both sides of overflow.
        static const char* numbers[] = {
            "0", "-0", "7", "-12", "3.25", "1e3", "-2.5E-7", "9223372036854775807", "9223372036854775808", "1.0"};
        switch (pick) {
            case 0: out += "null"; break;
            case 1: out += below(2) ? "true" : "false"; break;
            case 2: out += numbers[below(10)]; break;
            case 3:
            case 4: string(out, false); break;
            case 5:
            case 6: {
                out += '{';
                for (int n = below(4), k = 0; k < n; ++k) {
                    if (k) out += ',';
                    space(out);
                    string(out, true);
                    space(out);
                    out += ':';
                    space(out);
                    value(out, depth + 1);
                    space(out);
                }
                out += '}';
                break;
            }
            default: {
                out += '[';
                for (int n = below(4), k = 0; k < n; ++k) {
                    if (k) out += ',';
                    space(out);
                    value(out, depth + 1);
                    space(out);
                }
                out += ']';
            }
        }
    }

    std::mt19937 rng_;
};

// utf8proc_iterate returns a non-positive length for an invalid or truncated sequence, which ends
// the check as false.
bool validUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t c;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// Rebuilds the compact form of an accepted value from Members and Elements
// alone, decoding every string on the way.
std::string rebuild(const Value& v, int& problems) {
    // Every string token must decode to valid UTF-8, whatever invalid bytes or lone surrogates it
    // contains.
    auto checkString = [&](std::string_view token) {
        if (!validUtf8(testing::decodeString(token))) ++problems;
    };
    // A scalar re-parsed on its own must give back the same bytes and the same kind, so each Value
    // a walk yields is a complete token.
    auto compactScalar = [&](const Value& s) {
        if (s.kind == Kind::string) checkString(s.raw);
        const auto alone = parse(s.raw);
        if (!alone || alone->raw != s.raw || alone->kind != s.kind) ++problems;
        return std::string(s.raw);
    };
    if (v.kind == Kind::object) {
        std::string out = "{";
        Members m(v);
        std::string_view key;
        Value member;
        bool first = true;
        while (m.next(key, member)) {
            if (!first) out += ',';
            first = false;
            checkString(key);
            // Keys are appended as their raw tokens with only a colon between, matching the
            // reference's output with white space removed.
            out += std::string(key) + ":" + rebuild(member, problems);
        }
        return out + "}";
    }
    if (v.kind == Kind::array) {
        std::string out = "[";
        Elements e(v);
        Value element;
        bool first = true;
        while (e.next(element)) {
            if (!first) out += ',';
            first = false;
            out += rebuild(element, problems);
        }
        return out + "]";
    }
    return compactScalar(v);
}

// The parser must agree with the reference on validity; an invalid document must make Record
// report invalid without touching any bound field and must make reindent refuse, while a valid one
// must rebuild to the reference's compact form and reindent stably.
void check(const std::string& doc) {
    SCOPED_TRACE(::testing::PrintToString(doc));
    const std::optional<std::string> expected = Reference::compact(doc);
    const std::optional<Value> v = parse(doc);
    ASSERT_EQ(v.has_value(), expected.has_value());

    // Sentinel values no decode of the document could plausibly yield, so an untouched field is
    // recognisable after a refused decode.
    std::string s = "s0", raw0 = "r0";
    std::int64_t n = 7;
    bool b = true;
    Raw raw{raw0};
    Record r;
    r.field("s", s).field("n", n).field("b", b).field("raw", raw);
    const Status status = r.decode(doc);

    const std::optional<std::string> indented = reindent(doc);
    if (!v) {
        EXPECT_EQ(status, Status::invalid);
        EXPECT_EQ(s, "s0");
        EXPECT_EQ(n, 7);
        EXPECT_TRUE(b);
        EXPECT_EQ(raw.bytes, raw0);
        EXPECT_FALSE(indented);
        return;
    }

    int problems = 0;
    EXPECT_EQ(rebuild(*v, problems), *expected);
    EXPECT_EQ(problems, 0);
    EXPECT_NE(status, Status::invalid);
    // For an object or null top level the decoded string must be valid UTF-8; any other top-level
    // kind must be reported as a mismatch.
    if (v->kind == Kind::object || v->kind == Kind::null) {
        EXPECT_TRUE(validUtf8(s));
    } else {
        EXPECT_EQ(status, Status::mismatch);
    }

    ASSERT_TRUE(indented);
    // Re-checking the indented output with the reference proves only white space changed.
    EXPECT_EQ(Reference::compact(*indented), expected) << "reindent keeps every token";
    EXPECT_EQ(reindent(*indented), indented) << "reindent is stable";
}

TEST(Fuzz, RandomAndMutatedDocumentsKeepEveryInvariant) {
    // 6000 rounds, each checking one generated document, three mutations of it and one random byte
    // string: 30000 checks in all.
    Generator g(20240611);
    int valid = 0;
    for (int i = 0; i < 6000; ++i) {
        const std::string doc = g.document();
        ASSERT_TRUE(Reference::compact(doc)) << "the generator writes valid JSON: " << doc;
        check(doc);
        for (int k = 0; k < 3; ++k) {
            const std::string mutated = g.mutate(doc);
            check(mutated);
            valid += parse(mutated).has_value();
        }
        check(g.bytes());
        // Stops at the first failing round so one fault does not flood the output.
        if (::testing::Test::HasFailure()) return;
    }
    // The mutations must land on both sides to be worth anything.
    EXPECT_GT(valid, 1000);
    EXPECT_LT(valid, 15000);
}

}  // namespace
}  // namespace tarnel::json
