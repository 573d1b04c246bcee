#include "lib/text/case.hpp"

#include <utf8proc.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/text/ascii.hpp"
#include "lib/text/columns.hpp"
#include "lib/text/utf8.hpp"
#include "lib/text/word.hpp"

namespace tarnel::text {

namespace {

// A code point's lower-case form can take one byte more than the code point
// itself (U+023A, two bytes, becomes U+2C65, three), never more.
constexpr std::size_t maxGrowth(std::size_t n) { return n + n / 2 + 4; }

// The character at s[i], which begins no sequence to skip and is not ASCII,
// lowered to out. Returned rather than passed by reference: the callers'
// positions then stay in registers.
struct Step {
    std::size_t read, written;
};
Step lowerOther(std::string_view s, std::size_t i, char* out) {
    const Decoded d = decodeAt(s, i);
    if (!d.valid) {
        *out = s[i];
        return {1, 1};
    }
    std::string encoded;  // four bytes at most: no allocation
    appendUtf8(encoded, toLower(d.codePoint));
    std::memcpy(out, encoded.data(), encoded.size());
    return {d.length, encoded.size()};
}

}  // namespace

bool asciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
    }
    return true;
}

char32_t toLower(char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); }

char32_t simpleFold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    utf8proc_int32_t folded[4];
    int lastBoundClass = 0;
    const auto n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded, 4, UTF8PROC_CASEFOLD, &lastBoundClass);
    if (n == 1) return static_cast<char32_t>(folded[0]);
    // utf8proc folds fully, and a full folding of several code points (ß to
    // ss) has no simple counterpart except the few upper-case letters whose
    // simple folding is their lower case (capital sharp s, Greek capitals with
    // prosgegrammeni). Dotted capital I has no simple folding at all.
    if (n > 1 && c != 0x130) return toLower(c);
    return c;
}

namespace {

// One step of the byte-at-a-time lowering, the portable twin's whole loop
// and the fast form's tail: a sequence skipped, an ASCII byte lowered, or
// one character of any other kind.
inline void lowerOne(std::string_view s, std::size_t& i, char*& out, bool skipSequences) {
    const char c = s[i];
    if (c == '\x1b' && skipSequences) {
        i += sequenceLength(s, i);
    } else if (static_cast<unsigned char>(c) < 0x80) {
        *out++ = lowerAscii(c);
        ++i;
    } else {
        const Step step = lowerOther(s, i, out);
        i += step.read;
        out += step.written;
    }
}

}  // namespace

std::string_view lowerIntoFast(std::string& buf, std::string_view s, bool skipSequences) {
    if (buf.size() < maxGrowth(s.size())) buf.resize(maxGrowth(s.size()));
    char* out = buf.data();
    std::size_t i = 0;
    // Where the lowest flag of a word is its first byte, a word's first ESC
    // is found exactly; elsewhere the byte steps find it.
    constexpr bool ordered = std::endian::native == std::endian::little;
    while (i < s.size()) {
        if (i + 8 <= s.size()) {
            const std::uint64_t w = loadWord(s.data() + i);
            if ((w & highBits) == 0) {
                // All eight are written; with a sequence among them, only
                // those before it count. buf has room: out has gained a byte
                // at most for every two that i has passed.
                const std::uint64_t escapes = skipSequences ? escapeFlags(w) : 0;
                const std::size_t n = escapes == 0 ? 8 : bytesBeforeFlag(escapes);
                const std::uint64_t lowered = lowerAsciiWord(w);
                std::memcpy(out, &lowered, 8);
                out += n;
                i += n;
                if (n == 8) continue;
                if constexpr (ordered) {
                    i += sequenceLength(s, i);
                    continue;
                }
            }
        }
        lowerOne(s, i, out, skipSequences);
    }
    return {buf.data(), static_cast<std::size_t>(out - buf.data())};
}

std::string_view lowerIntoPortable(std::string& buf, std::string_view s, bool skipSequences) {
    if (buf.size() < maxGrowth(s.size())) buf.resize(maxGrowth(s.size()));
    char* out = buf.data();
    for (std::size_t i = 0; i < s.size();) {
        lowerOne(s, i, out, skipSequences);
    }
    return {buf.data(), static_cast<std::size_t>(out - buf.data())};
}

}  // namespace tarnel::text
