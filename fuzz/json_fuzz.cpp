// The JSON layer from arbitrary bytes. The scanner must accept exactly what
// a plain reader written apart from it accepts; over everything accepted,
// the member and element walks must give back every token (the document
// rebuilt from the walks equals the document without its white space), a
// scan that records the members must find the ones the walk finds, and a
// record must decode the same from the bytes as from the scanned value.
// The walks and the string decoder also take what the scanner refused: they
// may give up early, but must stop and stay inside the bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/record.hpp"
#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "support.hpp"

namespace tarnel::fuzz {
namespace {

using json::Kind;
using json::Value;

// The plain reader: a token at a time with a stack of open brackets. Gives
// the document with all white space between tokens removed, or nothing.
std::optional<std::string> reference(std::string_view s) {
    std::size_t i = 0;
    std::string out;
    std::vector<char> open;  // '}' or ']' for each open container
    const auto space = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    };
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') out += s[i++];
        return i > from;
    };
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    const auto string = [&] {
        out += s[i++];  // the opening quote
        while (i < s.size()) {
            const char c = s[i];
            if (static_cast<unsigned char>(c) < 0x20) return false;
            out += c;
            ++i;
            if (c == '"') return true;
            if (c != '\\') continue;
            if (i >= s.size()) return false;
            const char e = s[i];
            out += e;
            ++i;
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++i) {
                    if (i >= s.size() || !hex(s[i])) return false;
                    out += s[i];
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    };
    const auto scalar = [&] {
        if (i >= s.size()) return false;
        if (s[i] == '"') return string();
        for (const std::string_view word : {"true", "false", "null"}) {
            if (s.substr(i, word.size()) == word) {
                out += word;
                i += word.size();
                return true;
            }
        }
        if (s[i] == '-') out += s[i++];
        if (i < s.size() && s[i] == '0') {
            out += s[i++];
        } else if (!digits()) {
            return false;
        }
        if (i < s.size() && s[i] == '.') {
            out += s[i++];
            if (!digits()) return false;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            out += s[i++];
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
            if (!digits()) return false;
        }
        return true;
    };

    space();
    for (;;) {
        // A value.
        if (i < s.size() && (s[i] == '{' || s[i] == '[')) {
            if (open.size() == static_cast<std::size_t>(json::maxDepth)) return std::nullopt;
            const bool object = s[i] == '{';
            out += s[i++];
            open.push_back(object ? '}' : ']');
            space();
            if (i < s.size() && s[i] == open.back()) {
                out += s[i++];
                open.pop_back();
            } else {
                if (object) {
                    if (i >= s.size() || s[i] != '"' || !string()) return std::nullopt;
                    space();
                    if (i >= s.size() || s[i] != ':') return std::nullopt;
                    out += s[i++];
                    space();
                }
                continue;
            }
        } else if (!scalar()) {
            return std::nullopt;
        }
        // What follows a value: the end, a comma and the next item, or closes.
        for (;;) {
            space();
            if (open.empty()) {
                if (i != s.size()) return std::nullopt;
                return out;
            }
            if (i >= s.size()) return std::nullopt;
            if (s[i] == open.back()) {
                out += s[i++];
                open.pop_back();
                continue;
            }
            if (s[i] != ',') return std::nullopt;
            out += s[i++];
            space();
            if (open.back() == '}') {
                if (i >= s.size() || s[i] != '"' || !string()) return std::nullopt;
                space();
                if (i >= s.size() || s[i] != ':') return std::nullopt;
                out += s[i++];
                space();
            }
            break;
        }
    }
}

bool within(std::string_view inner, std::string_view outer) {
    return inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size();
}

// A plain integer literal that fits 64 bits, worked out digit by digit.
bool fitsInt64(std::string_view raw) {
    const bool negative = !raw.empty() && raw.front() == '-';
    const std::string_view digits = raw.substr(negative ? 1 : 0);
    if (digits.empty()) return false;
    using Wide = unsigned __int128;
    Wide n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > (Wide{1} << 64)) return false;
    }
    return negative ? n <= (Wide{1} << 63) : n < (Wide{1} << 63);
}

void checkScalar(const Value& v) {
    FUZZ_CHECK(!v.raw.empty());
    if (v.kind == Kind::string) {
        std::string decoded;
        json::decodeString(v.raw, decoded);
        FUZZ_CHECK(validUtf8(decoded), v.raw);
    }
    const auto n = json::toInt64(v);
    FUZZ_CHECK(n.has_value() == (v.kind == Kind::number && fitsInt64(v.raw)), v.raw);
    if (n) FUZZ_CHECK(std::to_string(*n) == v.raw || (*n == 0 && v.raw == "-0"), v.raw);
}

// The document rebuilt from the walks alone, without recursion. With
// `checked`, every key and value is also checked against the scanner.
std::string rebuild(const Value& root, std::string_view doc, bool checked) {
    struct Open {
        Value value;
        json::Members members;
        json::Elements elements;
        bool first = true;
    };
    std::string out;
    std::vector<Open> stack;
    const auto enter = [&](const Value& v) {
        // Scanning each value again costs its size once per level above it:
        // the first levels show as much and keep deep documents fast.
        if (checked && stack.size() < 16) {
            const auto again = json::parse(v.raw);
            FUZZ_CHECK(again && again->kind == v.kind && again->raw == v.raw, v.raw);
        }
        if (!within(v.raw, doc)) fail("a walk left the document", v.raw);
        if (v.kind == Kind::object || v.kind == Kind::array) {
            if (v.raw.empty()) return;
            out += v.raw.front();
            stack.push_back(Open{v, json::Members(v), json::Elements(v)});
        } else {
            if (checked) checkScalar(v);
            out += v.raw;
        }
    };
    enter(root);
    std::size_t steps = 0;
    while (!stack.empty()) {
        // Each step takes at least one byte of the document.
        if (++steps > 3 * doc.size() + 4) fail("a walk does not end", doc);
        Open& top = stack.back();
        std::string_view key;
        Value v;
        const bool more = top.value.kind == Kind::object ? top.members.next(key, v) : top.elements.next(v);
        if (!more) {
            out += top.value.kind == Kind::object ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (!top.first) out += ',';
        top.first = false;
        if (top.value.kind == Kind::object) {
            if (!within(key, doc)) fail("a key outside the document", key);
            if (checked) {
                const auto k = json::parse(key);
                FUZZ_CHECK(k && k->kind == Kind::string && k->raw == key, key);
                std::string name;
                json::decodeString(key, name);
                FUZZ_CHECK(validUtf8(name), key);
            }
            out += key;
            out += ':';
        }
        enter(v);  // may move `top`
    }
    return out;
}

// One record with a field of every type, a name outside ASCII, and names that
// match only without regard to case.
struct Fields {
    std::string str = "unset";
    std::int64_t count = -7;
    bool flag = false;
    json::Raw raw{"unset"};
    json::Text text;
    Value any{Kind::null, "unset"};
    std::string unicode = "unset";
    std::int64_t kelvin = -7;  // "kind" also takes "KIND" and "\u212Aind"

    json::Record record() {
        json::Record r;
        r.field("tx_id", str).field("count", count).field("ok", flag).field("data", raw).field("name", text);
        // clang-format off
        r.field("any", any).field("\xC3\xBCnic\xC3\xB8" "de", unicode).field("kind", kelvin);
        // clang-format on
        return r;
    }

    // Text views into different documents compare by their text.
    bool operator==(const Fields& o) const {
        return str == o.str && count == o.count && flag == o.flag && raw.bytes == o.raw.bytes &&
               text.view == o.text.view && any.kind == o.any.kind && any.raw == o.any.raw && unicode == o.unicode &&
               kelvin == o.kelvin;
    }
};

// A scan that records the top level's members (it reads an object of
// scalars by a loop of its own) gives the verdict of parse, and the members
// the walk gives, each string marked plain exactly when its content is
// printable ASCII without a backslash.
void checkScanned(std::string_view doc, const std::optional<Value>& parsed) {
    json::Scanned scanned;
    FUZZ_CHECK(scanned.scan(doc) == parsed.has_value(), doc);
    FUZZ_CHECK(scanned.bytes() == doc, doc);
    if (!parsed) {
        FUZZ_CHECK(scanned.members().empty(), doc);
        return;
    }
    FUZZ_CHECK(scanned.kind() == parsed->kind && scanned.value().raw.data() == parsed->raw.data() &&
                   scanned.value().raw == parsed->raw,
               doc);
    std::vector<json::Member> walked;
    if (parsed->kind == Kind::object) {
        json::Members members(*parsed);
        json::Member m;
        while (members.next(m.key, m.value)) walked.push_back(m);
    }
    FUZZ_CHECK(walked.size() == scanned.members().size(), doc);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const json::Member &w = walked[i], &s = scanned.members()[i];
        FUZZ_CHECK(w.key.data() == s.key.data() && w.key == s.key && w.value.kind == s.value.kind &&
                       w.value.raw.data() == s.value.raw.data() && w.value.raw == s.value.raw,
                   doc);
        bool plain = s.value.kind == Kind::string;
        if (plain) {
            for (const char c : s.value.raw.substr(1, s.value.raw.size() - 2))
                plain = plain && c >= 0x20 && c < 0x7F && c != '\\';
        }
        FUZZ_CHECK(s.value.plain == plain, doc);
    }
}

void checkRecords(std::string_view doc, const std::optional<Value>& parsed) {
    Fields fromBytes;
    const json::Status bytesStatus = fromBytes.record().decode(doc);
    if (!parsed) {
        FUZZ_CHECK(bytesStatus == json::Status::invalid);
        FUZZ_CHECK(fromBytes == Fields{}, "an invalid document changed a field");
        return;
    }
    FUZZ_CHECK(bytesStatus != json::Status::invalid);
    Fields fromScanned;
    json::Scanned scanned;
    FUZZ_CHECK(scanned.scan(doc), doc);
    const json::Status scannedStatus = fromScanned.record().decode(scanned);
    FUZZ_CHECK(bytesStatus == scannedStatus, doc);
    FUZZ_CHECK(fromBytes == fromScanned, doc);
    FUZZ_CHECK(validUtf8(fromBytes.str) && validUtf8(fromBytes.text.view) && validUtf8(fromBytes.unicode));
    if (fromBytes.any.raw != "unset") FUZZ_CHECK(within(fromBytes.any.raw, doc));
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    const std::string doc(reinterpret_cast<const char*>(data), size);  // exactly the input's bytes

    const std::optional<json::Value> parsed = json::parse(doc);
    const std::optional<std::string> expected = reference(doc);
    FUZZ_CHECK(parsed.has_value() == expected.has_value(), doc);
    if (parsed) {
        const std::size_t first = doc.find_first_not_of(" \t\r\n");
        const std::size_t last = doc.find_last_not_of(" \t\r\n");
        FUZZ_CHECK(parsed->raw == std::string_view(doc).substr(first, last - first + 1));
        FUZZ_CHECK(rebuild(*parsed, doc, true) == *expected, doc);
    } else if (!doc.empty()) {
        // Walks over bytes nobody checked: any answer, but a bounded one.
        for (const Kind kind : {Kind::object, Kind::array}) rebuild(Value{kind, doc}, doc, false);
    }

    checkScanned(doc, parsed);
    checkRecords(doc, parsed);

    // Any bytes as a string token, quoted or not.
    std::string decoded, storage;
    json::decodeString(doc, decoded);
    FUZZ_CHECK(validUtf8(decoded));
    FUZZ_CHECK(json::decodeStringView(doc, storage) == decoded);
    return 0;
}
