#pragma once
// What every fuzz target shares: reading a structured input byte by byte,
// the checks on text that reaches the terminal, and a failure that libFuzzer
// reports as a crash with the input that caused it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/text/utf8.hpp"

// The checks themselves are left out of the coverage the fuzzer steers by:
// it learns nothing from them, and tracing them costs more than the code
// they check.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

namespace tarnel::fuzz {

// A broken promise: say which, then crash so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "\n*** %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "*** detail (%zu bytes): \"", detail.size());
        for (const char c : detail.substr(0, 2000)) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') std::fputc(b, stderr);
            else std::fprintf(stderr, "\\x%02x", b);
        }
        std::fprintf(stderr, "\"\n");
    }
    std::abort();
}

#define FUZZ_CHECK(cond, ...)                                                                 \
    do {                                                                                      \
        if (!(cond)) ::tarnel::fuzz::fail("check failed: " #cond __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)

// The input read front to back; past its end every read gives zeros and
// empty texts, so a target never has to ask whether anything is left.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return empty() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
    // Up to n bytes.
    std::string_view take(std::size_t n) {
        const std::string_view out = bytes_.substr(std::min(at_, bytes_.size()), n);
        at_ += out.size();
        return out;
    }
    // A length byte and that many bytes.
    std::string_view text() { return take(byte()); }
    // Two length bytes (low first) and that many bytes.
    std::string_view longText() {
        const std::size_t low = byte();
        return take(low | std::size_t{byte()} << 8);
    }
    std::string_view rest() { return take(bytes_.size()); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

FUZZ_UNTRACED inline bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const text::Decoded d = text::decodeAt(s, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

// A control character: C0, DEL, or C1 written as UTF-8 (a terminal takes
// U+009B as CSI).
FUZZ_UNTRACED inline bool controlAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    return b == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80;
}

// Where text holds a control character, or npos.
FUZZ_UNTRACED inline std::size_t findControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (controlAt(s, i)) return i;
    return std::string_view::npos;
}

// The length of the SGR sequence (ESC [ digits and semicolons m) at s[i],
// or 0 when none begins there.
FUZZ_UNTRACED inline std::size_t sgrAt(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size() || s[i] != '\x1b' || s[i + 1] != '[') return 0;
    std::size_t j = i + 2;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
    return j < s.size() && s[j] == 'm' ? j + 1 - i : 0;
}

// Where a line holds a control character that is not part of one of the
// program's own SGR sequences, or npos. With cutTail, an SGR sequence that
// the line's end cuts short (ESC [ digits... and nothing more) is allowed:
// a cut in bytes may fall inside one.
FUZZ_UNTRACED inline std::size_t findForeignControl(std::string_view s, bool cutTail = false) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b') {
            if (const std::size_t n = sgrAt(s, i)) {
                i += n - 1;
                continue;
            }
            if (cutTail) {
                std::size_t j = i + 1;
                if (j < s.size() && s[j] == '[') {
                    ++j;
                    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
                }
                if (j == s.size()) return std::string_view::npos;
            }
            return i;
        }
        if (controlAt(s, i)) return i;
    }
    return std::string_view::npos;
}

// The text without its SGR sequences.
FUZZ_UNTRACED inline std::string stripSgr(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (const std::size_t n = sgrAt(s, i)) {
            i += n - 1;
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace tarnel::fuzz
