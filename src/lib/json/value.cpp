#include "lib/json/value.hpp"

#include <charconv>
#include <cstring>

#include "lib/json/scan.hpp"
#include "lib/text/digits.hpp"
#include "lib/text/word.hpp"

namespace tarnel::json {

namespace {

struct NoSink {
    void open(const char*) {}
    void close(const char*, bool) {}
    void item(bool) {}
    void key(std::string_view) {}
    void scalar(const Value&) {}
};

// The skips below serve Members and Elements, which walk values that parse
// has already accepted: they trust the grammar but still never step past
// `end`, whatever they are given.

// p is at the opening quote; returns the byte after the closing one.
const char* skipString(const char* p, const char* end) {
    const char* const open = p;
    ++p;
    while (p < end) {
        const void* hit = std::memchr(p, '"', static_cast<std::size_t>(end - p));
        if (hit == nullptr) return end;
        const char* q = static_cast<const char*>(hit);
        // The quote closes the string unless an odd run of backslashes escapes it.
        const char* b = q;
        while (b > open + 1 && b[-1] == '\\') --b;
        if ((q - b) % 2 == 0) return q + 1;
        p = q + 1;
    }
    return end;
}

// Bytes that matter while skipping a container.
constexpr auto containerStops = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'"', '{', '[', '}', ']'}) t[c] = true;
    return t;
}();

const char* skipValue(const char* p, const char* end) {
    switch (*p) {
        case '"': return skipString(p, end);
        case '{':
        case '[': {
            std::size_t depth = 0;
            while (p < end) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (!containerStops[c]) {
                    ++p;
                } else if (c == '"') {
                    p = skipString(p, end);
                } else if (c == '{' || c == '[') {
                    ++depth;
                    ++p;
                } else {
                    ++p;
                    if (--depth == 0) return p;
                }
            }
            return end;
        }
        default:
            while (p < end && *p != ',' && *p != '}' && *p != ']' && !detail::isSpace(static_cast<unsigned char>(*p)))
                ++p;
            return p;
    }
}

std::string_view inside(const Value& v, Kind kind, char open, char close) {
    if (v.kind != kind || v.raw.size() < 2 || v.raw.front() != open || v.raw.back() != close) return {};
    return v.raw.substr(1, v.raw.size() - 2);
}

// Takes the next value of rest, after an optional separating comma.
bool nextValue(std::string_view& rest, const char*& p, Value& value) {
    const char* const end = rest.data() + rest.size();
    p = detail::skipSpace(p, end);
    if (p >= end) {
        rest = {};
        return false;
    }
    const char* next = skipValue(p, end);
    if (next == p) {
        // A value takes at least one byte. None here ("]" where an element
        // should begin) happens only in bytes parse never accepted, and
        // the walk would take that empty value forever.
        rest = {};
        return false;
    }
    value = Value{detail::kindOf(*p), std::string_view(p, static_cast<std::size_t>(next - p))};
    rest = std::string_view(next, static_cast<std::size_t>(end - next));
    return true;
}

const char* afterComma(std::string_view rest) {
    const char* const end = rest.data() + rest.size();
    const char* p = detail::skipSpace(rest.data(), end);
    if (p < end && *p == ',') ++p;
    return detail::skipSpace(p, end);
}

}  // namespace

std::optional<Value> parse(std::string_view doc) {
    NoSink sink;
    std::string_view raw;
    if (!detail::walk(doc, sink, raw)) return std::nullopt;
    return Value{detail::kindOf(raw.front()), raw};
}

Members::Members(const Value& object) : rest_(inside(object, Kind::object, '{', '}')) {}

bool Members::next(std::string_view& key, Value& value) {
    const char* const end = rest_.data() + rest_.size();
    const char* p = afterComma(rest_);
    if (p >= end || *p != '"') {
        rest_ = {};
        return false;
    }
    const char* k = skipString(p, end);
    key = std::string_view(p, static_cast<std::size_t>(k - p));
    p = detail::skipSpace(k, end);
    if (p >= end || *p != ':') {
        rest_ = {};
        return false;
    }
    ++p;
    return nextValue(rest_, p, value);
}

Elements::Elements(const Value& array) : rest_(inside(array, Kind::array, '[', ']')) {}

bool Elements::next(Value& element) {
    const char* p = afterComma(rest_);
    return nextValue(rest_, p, element);
}

std::optional<std::int64_t> toInt64(const Value& v) {
    if (v.kind != Kind::number || v.raw.empty()) return std::nullopt;
    std::size_t i = v.raw.front() == '-' ? 1 : 0;
    if (i == v.raw.size()) return std::nullopt;
    if (v.raw.size() - i <= 18) {
        // Eighteen digits or fewer cannot leave 64 bits: added up directly,
        // eight at a time while eight are left.
        std::int64_t n = 0;
        std::size_t at = i;
        for (; v.raw.size() - at >= 8; at += 8) {
            const auto digits = text::eightDigits(text::loadWord(v.raw.data() + at));
            if (!digits) return std::nullopt;
            n = n * 100000000 + static_cast<std::int64_t>(*digits);
        }
        for (; at < v.raw.size(); ++at) {
            const auto c = static_cast<unsigned char>(v.raw[at]);
            if (!detail::isDigit(c)) return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return i == 1 ? -n : n;
    }
    for (; i < v.raw.size(); ++i)
        if (!detail::isDigit(static_cast<unsigned char>(v.raw[i]))) return std::nullopt;
    std::int64_t n = 0;
    const char* const end = v.raw.data() + v.raw.size();
    const auto [ptr, ec] = std::from_chars(v.raw.data(), end, n);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

}  // namespace tarnel::json
