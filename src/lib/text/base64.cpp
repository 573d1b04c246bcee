#include "lib/text/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tarnel::text {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A character's six bits already shifted to where they go in the 24 bits of
// its quantum, one table per place; a character outside the alphabet sets a
// bit above those 24 instead, so one test of the joined quantum finds it.
constexpr std::uint32_t notInAlphabet = 1u << 24;

constexpr std::array<std::uint32_t, 256> makeDecodeTable(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (auto& v : table) v = notInAlphabet;
    for (std::uint32_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i << shift;
    return table;
}
// Every 12-bit value as its two characters.
constexpr auto pairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t v = 0; v < table.size(); ++v) table[v] = {alphabet[v >> 6], alphabet[v & 63]};
    return table;
}();

constexpr auto first = makeDecodeTable(18), second = makeDecodeTable(12), third = makeDecodeTable(6),
               fourth = makeDecodeTable(0);

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    base64EncodeTo(out, bytes);
    return out;
}

void base64EncodeTo(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + at;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    // Twelve bits, two characters, one lookup.
    for (; i + 3 <= bytes.size(); i += 3, o += 4) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        std::memcpy(o, &pairs[v >> 12][0], 2);
        std::memcpy(o + 2, &pairs[v & 0xFFF][0], 2);
    }
    if (const std::size_t left = bytes.size() - i; left != 0) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16 | (left == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = left == 2 ? alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}

namespace {

// Strict decoding of text without line breaks: whole quanta of four, "=" only
// as the last one or two characters. Appends to out; on failure out is as it
// was.
bool decodeQuanta(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) return false;
    if (text.empty()) return true;
    const std::size_t at = out.size();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = text.size() - 4;
    // The last quantum may be padded: "xx==" gives one byte, "xxx=" two.
    const unsigned char* q = in + last;
    const std::size_t padding = q[3] != '=' ? 0 : q[2] != '=' ? 1 : 2;
    out.resize(at + text.size() / 4 * 3 - padding);
    char* o = out.data() + at;
    for (std::size_t i = 0; i < last; i += 4, o += 3) {
        const std::uint32_t v = first[in[i]] | second[in[i + 1]] | third[in[i + 2]] | fourth[in[i + 3]];
        if (v & notInAlphabet) {
            out.resize(at);
            return false;
        }
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>((v >> 8) & 0xFF);
        o[2] = static_cast<char>(v & 0xFF);
    }
    const std::uint32_t v = first[q[0]] | second[q[1]] | (padding == 2 ? 0 : third[q[2]]) |
                            (padding >= 1 ? 0 : fourth[q[3]]);
    if (v & notInAlphabet) {
        out.resize(at);
        return false;
    }
    o[0] = static_cast<char>(v >> 16);
    if (padding < 2) o[1] = static_cast<char>((v >> 8) & 0xFF);
    if (padding < 1) o[2] = static_cast<char>(v & 0xFF);
    return true;
}

}  // namespace

bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    return base64DecodeAppend(text, out);
}

bool base64DecodeAppend(std::string_view text, std::string& out) {
    // CR and LF are outside the alphabet, so text that holds them fails the
    // strict decoding: only then are they looked for and dropped.
    if (decodeQuanta(text, out)) return true;
    if (text.find('\r') == std::string_view::npos && text.find('\n') == std::string_view::npos) return false;
    std::string joined;
    joined.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n') joined += c;
    }
    return decodeQuanta(joined, out);
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    if (!base64Decode(text, out)) return std::nullopt;
    return out;
}

}  // namespace tarnel::text
