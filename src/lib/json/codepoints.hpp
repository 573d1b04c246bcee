#pragma once
// The code points of a string token's content, decoded one at a time, so that
// a key can be compared with a name without building the decoded text.

#include <cassert>
#include <string_view>

#include "lib/text/utf8.hpp"

namespace tarnel::json::detail {

// The character that begins at p (p < end), read as UTF-8.
inline text::Decoded decodeAt(const unsigned char* p, const unsigned char* end) {
    return text::decodeAt(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), 0);
}

// The content of a string token: the token without its surrounding quotes. A
// text that is not quoted is taken as it stands.
inline std::string_view unquote(std::string_view token) {
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') return token.substr(1, token.size() - 2);
    return token;
}

// The content of a string token the scanner produced, which is always
// quoted: no test needed.
inline std::string_view contentOf(std::string_view scannedString) {
    assert(scannedString.size() >= 2 && scannedString.front() == '"' && scannedString.back() == '"');
    return {scannedString.data() + 1, scannedString.size() - 2};
}

class CodePoints {
public:
    explicit CodePoints(std::string_view content)
        : p_(reinterpret_cast<const unsigned char*>(content.data())), end_(p_ + content.size()) {}

    bool next(char32_t& c) {
        if (p_ >= end_) return false;
        if (*p_ == '\\') {
            c = escape();
        } else if (*p_ < 0x80) {
            c = *p_++;
        } else {
            const text::Decoded s = decodeAt(p_, end_);
            c = s.codePoint;
            p_ += s.length;
        }
        return true;
    }

private:
    // Four hex digits at p_ + at, or -1.
    long hex4(std::ptrdiff_t at) const {
        if (end_ - p_ < at + 4) return -1;
        long v = 0;
        for (std::ptrdiff_t i = at; i < at + 4; ++i) {
            const unsigned char h = p_[i];
            int d;
            if (h >= '0' && h <= '9') d = h - '0';
            else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
            else return -1;
            v = v * 16 + d;
        }
        return v;
    }

    // p_ is at a backslash. Scanned tokens only hold valid escapes; anything
    // else that reaches here becomes U+FFFD rather than a surprise.
    char32_t escape() {
        if (end_ - p_ < 2) {
            p_ = end_;
            return text::replacementChar;
        }
        const unsigned char e = p_[1];
        p_ += 2;
        switch (e) {
            case '"': return '"';
            case '\\': return '\\';
            case '/': return '/';
            case 'b': return '\b';
            case 'f': return '\f';
            case 'n': return '\n';
            case 'r': return '\r';
            case 't': return '\t';
            case 'u': break;
            default: return text::replacementChar;
        }
        const long u = hex4(0);
        if (u < 0) return text::replacementChar;
        p_ += 4;
        if (u >= 0xDC00 && u <= 0xDFFF) return text::replacementChar;  // a low half alone
        if (u < 0xD800 || u > 0xDBFF) return char32_t(u);
        // A high half counts only with a low half escaped right after it;
        // otherwise it alone is replaced and what follows is read on its own.
        if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const long low = hex4(2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                p_ += 6;
                return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            }
        }
        return text::replacementChar;
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

}  // namespace tarnel::json::detail
