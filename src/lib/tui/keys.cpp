#include "lib/tui/keys.hpp"

#include <algorithm>
#include <array>

#include "lib/text/utf8.hpp"

namespace tarnel::tui {

namespace {

constexpr char esc = '\x1b';
// Key sequences are a handful of bytes; anything longer than this without
// its final byte is no key and is skipped up to that byte.
constexpr std::size_t sequenceLimit = 64;
constexpr std::string_view pasteEnd = "\x1b[201~";

// clang-format off
constexpr std::array<std::string_view, 32> controlKeys = {
    "ctrl+@", "ctrl+a", "ctrl+b", "ctrl+c", "ctrl+d", "ctrl+e", "ctrl+f", "ctrl+g",
    "backspace", "tab", "enter", "ctrl+k", "ctrl+l", "enter", "ctrl+n", "ctrl+o",
    "ctrl+p", "ctrl+q", "ctrl+r", "ctrl+s", "ctrl+t", "ctrl+u", "ctrl+v", "ctrl+w",
    "ctrl+x", "ctrl+y", "ctrl+z", "esc", "ctrl+\\", "ctrl+]", "ctrl+^", "ctrl+_",
};
// clang-format on

// ESC [ n ~, as xterm, the Linux console and rxvt send them.
struct Numbered {
    int number;
    std::string_view name;
};
// clang-format off
constexpr Numbered tildeKeys[] = {
    {1, "home"}, {2, "insert"}, {3, "delete"}, {4, "end"}, {5, "pgup"}, {6, "pgdown"},
    {7, "home"}, {8, "end"}, {11, "f1"}, {12, "f2"}, {13, "f3"}, {14, "f4"}, {15, "f5"},
    {17, "f6"}, {18, "f7"}, {19, "f8"}, {20, "f9"}, {21, "f10"}, {23, "f11"}, {24, "f12"},
};
// clang-format on

// ESC [ X and ESC O X. Cursor reports (ESC [ row;col R) look like f3 with a
// modifier; the program never asks for them, so f3 it is.
struct Lettered {
    char final;
    std::string_view name;
};
// clang-format off
constexpr Lettered letterKeys[] = {
    {'A', "up"}, {'B', "down"}, {'C', "right"}, {'D', "left"}, {'H', "home"}, {'F', "end"},
    {'P', "f1"}, {'Q', "f2"}, {'R', "f3"}, {'S', "f4"},
};
// clang-format on

enum class Outcome {
    key,    // name is a key
    drop,   // length bytes are no key
    more,   // the bytes may begin a key: wait for more
    paste,  // a bracketed paste begins
    skip,   // an over-long sequence: drop up to its final byte
};

struct Step {
    Outcome outcome;
    std::size_t length = 0;
    std::string name;
    bool intermediates = false;  // skip: the sequence is past its parameter bytes
};

Step key(std::size_t length, std::string name) { return {Outcome::key, length, std::move(name)}; }
Step drop(std::size_t length) { return {Outcome::drop, length, {}}; }
Step more() { return {Outcome::more, 0, {}}; }

bool isParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4). Meta and
// others are not kept apart from the plain key, so such keys are dropped.
std::string withModifier(std::string_view name, int modifier) {
    if (name.empty() || modifier < 1 || modifier > 8) return {};
    const int bits = modifier - 1;
    std::string out;
    if (bits & 2) out += "alt+";
    if (bits & 4) out += "ctrl+";
    if (bits & 1) out += "shift+";
    out += name;
    return out;
}

// Up to two numbers separated by ';' (an empty one counts 1). False for
// anything else: private markers, sub-parameters, more numbers.
bool parseNumbers(std::string_view params, int (&numbers)[2], int& count) {
    count = 0;
    if (params.empty()) return true;
    for (;;) {
        const std::size_t semicolon = params.find(';');
        const std::string_view piece = params.substr(0, semicolon);
        if (count == 2 || piece.size() > 4) return false;
        int value = piece.empty() ? 1 : 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        numbers[count++] = value;
        if (semicolon == std::string_view::npos) return true;
        params.remove_prefix(semicolon + 1);
    }
}

std::string_view letterKey(char final) {
    for (const auto& k : letterKeys) {
        if (k.final == final) return k.name;
    }
    return {};
}

// The modifier of "1;m" or of no numbers at all; 0 for anything else.
int letterModifier(const int (&numbers)[2], int count) {
    if (count == 0) return 1;
    if (numbers[0] != 1) return 0;
    return count == 2 ? numbers[1] : 1;
}

// s begins with ESC [.
Step parseCsi(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() < 3) return more();
    if (s[2] == '[') {  // the Linux console's f1-f5: ESC [ [ A-E
        if (s.size() < 4) return more();
        if (s[3] >= 'A' && s[3] <= 'E') return key(4, std::string{'f', static_cast<char>('1' + (s[3] - 'A'))});
        return drop(isFinal(at(3)) ? 4 : 3);
    }
    std::size_t i = 2;
    while (i < s.size() && isParam(at(i))) ++i;
    const std::size_t paramsEnd = i;
    while (i < s.size() && isIntermediate(at(i))) ++i;
    if (i == s.size()) {
        if (s.size() <= sequenceLimit) return more();
        return {Outcome::skip, s.size(), {}, i > paramsEnd};
    }
    if (!isFinal(at(i))) return drop(i);  // broken off: the byte that broke it is read afresh

    const std::size_t length = i + 1;
    const char final = s[i];
    const std::string_view params = s.substr(2, paramsEnd - 2);
    if (i > paramsEnd) return drop(length);
    if (final == 'M' && params.empty()) {
        // An X10 mouse report: three raw bytes follow.
        if (s.size() < length + 3) return more();
        return drop(length + 3);
    }
    int numbers[2] = {0, 0};
    int count = 0;
    if (!parseNumbers(params, numbers, count)) return drop(length);

    if (final == '~') {
        if (count == 0) return drop(length);
        if (numbers[0] == 200 && count == 1) return {Outcome::paste, length, {}};
        for (const auto& k : tildeKeys) {
            if (k.number == numbers[0]) {
                std::string name = withModifier(k.name, count == 2 ? numbers[1] : 1);
                return name.empty() ? drop(length) : key(length, std::move(name));
            }
        }
        return drop(length);
    }
    if (final == 'Z' && count == 0) return key(length, "shift+tab");
    std::string name = withModifier(letterKey(final), letterModifier(numbers, count));
    return name.empty() ? drop(length) : key(length, std::move(name));
}

// s begins with ESC O. Some terminals put a modifier between: ESC O 5 A.
Step parseSs3(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 2;
    while (i < s.size() && i < 8 && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i == s.size()) return more();
    if (!isFinal(at(i))) return drop(i);
    const std::size_t length = i + 1;
    int numbers[2] = {0, 0};
    int count = 0;
    if (!parseNumbers(s.substr(2, i - 2), numbers, count)) return drop(length);
    const int modifier = count == 1 ? numbers[0] : letterModifier(numbers, count);
    const std::string_view name = s[i] == 'M' ? "enter" : letterKey(s[i]);  // M: the keypad's enter
    std::string full = withModifier(name, modifier);
    return full.empty() ? drop(length) : key(length, std::move(full));
}

// How a UTF-8 character at the start of s ends: a key, an invalid byte, or
// a valid beginning that the next read may complete.
Step parseCharacter(std::string_view s) {
    const unsigned char lead = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return drop(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == s.size()) return more();
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return drop(1);
    }
    const text::Decoded d = text::decodeAt(s, 0);
    if (!d.valid) return drop(1);
    if (d.codePoint >= 0x80 && d.codePoint <= 0x9F) return drop(d.length);  // C1 controls
    return key(d.length, std::string(s.substr(0, d.length)));
}

// One key at the start of s (not empty). withAlt: an ESC before another key
// makes it an Alt key; inside that, a second ESC stands for itself.
Step parseKey(std::string_view s, bool withAlt) {
    const unsigned char b = static_cast<unsigned char>(s[0]);
    if (b == esc) {
        if (s.size() == 1) return more();
        if (s[1] == '[') return parseCsi(s);
        if (s[1] == 'O') return parseSs3(s);
        if (!withAlt) return key(1, "esc");
        Step inner = parseKey(s.substr(1), false);
        if (inner.outcome == Outcome::more) return inner;
        if (inner.outcome != Outcome::key) return key(1, "esc");
        return key(1 + inner.length, "alt+" + inner.name);
    }
    if (b < 0x20) return key(1, std::string(controlKeys[b]));
    if (b == 0x7F) return key(1, "backspace");
    if (b < 0x80) return key(1, std::string(1, static_cast<char>(b)));
    return parseCharacter(s);
}

// The pasted text as the program gets it: valid UTF-8 only, line ends as
// "\n", and no control character other than tab and newline, so a paste
// can never drive the terminal when the program shows it.
std::string cleanPaste(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const text::Decoded d = text::decodeAt(raw, i);
        const char32_t cp = d.codePoint;
        if (!d.valid) {
            // dropped
        } else if (cp == '\r') {
            if (i + 1 == raw.size() || raw[i + 1] != '\n') out += '\n';
        } else if (cp == '\t' || cp == '\n' || (cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp > 0x9F))) {
            out.append(raw.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

// The longest end of s that begins the paste's closing sequence.
std::size_t endMarkerPrefix(std::string_view s) {
    for (std::size_t n = std::min(s.size(), pasteEnd.size() - 1); n > 0; --n) {
        if (pasteEnd.starts_with(s.substr(s.size() - n))) return n;
    }
    return 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<std::string>& keys) {
    held_.append(bytes);
    decode(keys);
}

bool KeyDecoder::waiting() const { return inPaste_ || skip_ != Skip::none || !held_.empty(); }

void KeyDecoder::flush(std::vector<std::string>& keys) {
    if (inPaste_) {
        // What is held is the start of an end that did not come: text too.
        paste_.append(std::string_view(held_).substr(0, pasteLimit - std::min(pasteLimit, paste_.size())));
        held_.clear();
        endPaste(keys);
        return;
    }
    if (held_ == "\x1b") {
        keys.emplace_back("esc");
    } else if (held_ == "\x1b\x1b") {
        keys.emplace_back("alt+esc");
    } else if (held_ == "\x1b[" || held_ == "\x1bO") {
        keys.push_back("alt+" + held_.substr(1));
    }
    held_.clear();
    skip_ = Skip::none;
}

void KeyDecoder::decode(std::vector<std::string>& keys) {
    const std::string_view all = held_;
    std::size_t at = 0;
    while (at < all.size()) {
        const std::string_view rest = all.substr(at);
        if (inPaste_) {
            const std::size_t end = rest.find(pasteEnd);
            const std::size_t text = end == std::string_view::npos ? rest.size() - endMarkerPrefix(rest) : end;
            paste_.append(rest.substr(0, std::min(text, pasteLimit - paste_.size())));
            if (end == std::string_view::npos) {
                at += text;
                break;
            }
            at += end + pasteEnd.size();
            endPaste(keys);
            continue;
        }
        if (skip_ != Skip::none) {
            // By the rules of a sequence read whole, so that the keys do not
            // depend on where the reads split it: the final byte ends it; a
            // byte that cannot come next (a parameter byte after an
            // intermediate one among them) breaks it off and is read afresh.
            const unsigned char b = static_cast<unsigned char>(rest[0]);
            if (isFinal(b)) {
                skip_ = Skip::none;
                ++at;
            } else if (isIntermediate(b)) {
                skip_ = Skip::intermediates;
                ++at;
            } else if (isParam(b) && skip_ == Skip::parameters) {
                ++at;
            } else {
                skip_ = Skip::none;
            }
            continue;
        }
        Step step = parseKey(rest, true);
        if (step.outcome == Outcome::more) break;
        if (step.outcome == Outcome::key) keys.push_back(std::move(step.name));
        if (step.outcome == Outcome::paste) inPaste_ = true;
        if (step.outcome == Outcome::skip) skip_ = step.intermediates ? Skip::intermediates : Skip::parameters;
        at += step.length;
    }
    held_.erase(0, at);
}

void KeyDecoder::endPaste(std::vector<std::string>& keys) {
    std::string text = cleanPaste(paste_);
    if (!text.empty()) keys.push_back(std::move(text));
    paste_.clear();
    inPaste_ = false;
}

}  // namespace tarnel::tui
