#pragma once
// The strict scanner behind parse and reindent. It walks a document token by
// token with an explicit stack of open containers (one bit per level), so no
// input can exhaust the call stack, and reports the structure to a sink:
//
//   open(at)                  a container begins; *at is '{' or '['
//   item(first)               an element or member follows (first in its container or not)
//   key(token)                a member's key token, quotes included
//   scalar(value)             a string, number or literal: its kind, its token
//                             byte for byte, and for a string whether it is
//                             plain (printable ASCII, no backslash)
//   close(at, empty)          a container ends; *at is '}' or ']'; empty when it had no item
//
// parse hands it a sink that does nothing; reindent one that writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib/json/value.hpp"
#include "lib/text/plain_run.hpp"

namespace tarnel::json::detail {

inline constexpr bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

inline constexpr bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

inline const char* skipSpace(const char* p, const char* end) {
    // The feed's own JSON has no white space between tokens.
    if ((p < end) && static_cast<unsigned char>(*p) > ' ') return p;
    while (p < end && isSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// p is at the opening quote; returns the byte after the closing quote, or
// nullptr when the string is malformed or unterminated. `plain` says whether
// the content is printable ASCII without a backslash: its own text, with no
// control in it.
inline const char* scanString(const char* p, const char* end, bool& plain) {
    ++p;
    plain = true;
    for (;;) {
        p = text::skipPlainRun(p, end);
        if (p >= end) return nullptr;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') return p + 1;
        if (c >= 0x7F) {
            // DEL or a byte of UTF-8: allowed, and not plain.
            plain = false;
            ++p;
            continue;
        }
        if (c != '\\') return nullptr;  // a raw control byte
        plain = false;
        if (end - p < 2) return nullptr;
        // clang-format off
        switch (p[1]) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                p += 2;
                break;
            case 'u':
                if (end - p < 6) return nullptr;
                for (int i = 2; i < 6; ++i)
                    if (!isHex(static_cast<unsigned char>(p[i]))) return nullptr;
                p += 6;
                break;
            default:
                return nullptr;
        }
        // clang-format on
    }
}

// p is at '-' or a digit; returns the byte after the number, or nullptr.
inline const char* scanNumber(const char* p, const char* end) {
    auto digits = [&] {
        const char* start = p;
        while (p < end && isDigit(static_cast<unsigned char>(*p))) ++p;
        return p > start;
    };
    if (*p == '-') ++p;
    if (p >= end) return nullptr;
    if (*p == '0') {
        ++p;  // a leading zero stands alone; "01" fails at the next token
    } else if (!digits()) {
        return nullptr;
    }
    if (p < end && *p == '.') {
        ++p;
        if (!digits()) return nullptr;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return nullptr;
    }
    return p;
}

inline const char* scanLiteral(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size()) return nullptr;
    if (std::memcmp(p, word.data(), word.size()) != 0) return nullptr;
    return p + word.size();
}

inline Kind kindOf(char first) {
    // clang-format off
    switch (first) {
        case '{': return Kind::object;
        case '[': return Kind::array;
        case '"': return Kind::string;
        case 't': case 'f': return Kind::boolean;
        case 'n': return Kind::null;
        default: return Kind::number;
    }
    // clang-format on
}

// p is at the first byte of a value that is no container; returns the byte
// after it, or nullptr when none begins there or it is malformed. `plain`
// as scanString says for a string, false for the rest.
inline const char* scanScalar(const char* p, const char* end, bool& plain) {
    plain = false;
    switch (const char c = *p) {
        case '"': return scanString(p, end, plain);
        case 't': return scanLiteral(p, end, "true");
        case 'f': return scanLiteral(p, end, "false");
        case 'n': return scanLiteral(p, end, "null");
        default: return c == '-' || isDigit(static_cast<unsigned char>(c)) ? scanNumber(p, end) : nullptr;
    }
}

// Scans exactly one value with only white space around it, nested at most
// `levels` deep (up to maxDepth: fewer for a value cut from a container,
// which is a level of its own). On success sets `value` to the value's
// bytes (white space excluded) and returns true.
template <class Sink>
bool walk(std::string_view doc, Sink& sink, std::string_view& value, int levels = maxDepth) {
    const char* p = doc.data();
    const char* const end = p + doc.size();

    // One bit per open container: set for an object, clear for an array. A
    // word is cleared when the stack first reaches it, not up front: most
    // documents never go past the first.
    std::array<std::uint64_t, (maxDepth + 63) / 64> objects;
    unsigned depth = 0;
    // Whether the innermost open container is an object: kept at hand, and
    // looked up in `objects` only when a container closes.
    bool inObject = false;
    auto push = [&](bool object) {
        std::uint64_t& word = objects[depth / 64];
        if (depth % 64 == 0) word = 0;
        const std::uint64_t bit = std::uint64_t{1} << (depth % 64);
        word = object ? word | bit : word & ~bit;
        ++depth;
        inObject = object;
    };
    auto pop = [&] {
        --depth;
        inObject = depth > 0 && ((objects[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1u) != 0;
    };

    p = skipSpace(p, end);
    const char* const start = p;
    enum class Expect { value, key, after } expect = Expect::value;

    for (;;) {
        switch (expect) {
            case Expect::value: {
                if (p >= end) return false;
                const char c = *p;
                if (c == '{' || c == '[') {
                    if (depth >= static_cast<unsigned>(levels)) return false;
                    const bool object = c == '{';
                    push(object);
                    sink.open(p);
                    p = skipSpace(p + 1, end);
                    if (p >= end) return false;
                    if (*p == (object ? '}' : ']')) {
                        pop();
                        sink.close(p, true);
                        ++p;
                        expect = Expect::after;
                    } else {
                        sink.item(true);
                        expect = object ? Expect::key : Expect::value;
                    }
                    continue;
                }
                bool plain;
                const char* const next = scanScalar(p, end, plain);
                if (next == nullptr) {
                    // White space before a value: rare, so looked for only
                    // where no value begins.
                    if (!isSpace(static_cast<unsigned char>(c))) return false;
                    p = skipSpace(p, end);
                    continue;
                }
                sink.scalar(Value{kindOf(c), std::string_view(p, static_cast<std::size_t>(next - p)), plain});
                p = next;
                expect = Expect::after;
                continue;
            }
            case Expect::key: {
                if (p >= end) return false;
                if (*p != '"') {
                    if (!isSpace(static_cast<unsigned char>(*p))) return false;
                    p = skipSpace(p, end);
                    continue;
                }
                bool plain;
                const char* next = scanString(p, end, plain);
                if (next == nullptr) return false;
                sink.key(std::string_view(p, static_cast<std::size_t>(next - p)));
                p = next;
                if (p >= end) return false;
                if (*p != ':') {
                    p = skipSpace(p, end);
                    if (p >= end || *p != ':') return false;
                }
                ++p;  // white space after the colon is the value's to skip
                expect = Expect::value;
                continue;
            }
            case Expect::after: {
                if (depth == 0) {
                    value = std::string_view(start, static_cast<std::size_t>(p - start));
                    return skipSpace(p, end) == end;
                }
                if (p >= end) return false;
                if (static_cast<unsigned char>(*p) <= ' ') {
                    p = skipSpace(p, end);
                    if (p >= end) return false;
                }
                if (*p == ',') {
                    ++p;  // white space after the comma is the next token's to skip
                    sink.item(false);
                    expect = inObject ? Expect::key : Expect::value;
                } else if (*p == (inObject ? '}' : ']')) {
                    pop();
                    sink.close(p, false);
                    ++p;
                } else {
                    return false;
                }
                continue;
            }
        }
    }
}

}  // namespace tarnel::json::detail
