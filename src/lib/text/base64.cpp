#include "lib/text/base64.hpp"

#include <array>
#include <cstdint>

namespace tarnel::text {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto decodeTable = makeDecodeTable();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    if (bytes.size() - i == 1) {
        const std::uint32_t v = at(i) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t quantum[4];
    int filled = 0;  // characters in the current quantum, padding included
    int padding = 0;
    bool ended = false;  // a padded quantum was completed: only CR/LF may follow
    for (const char c : text) {
        if (c == '\r' || c == '\n') continue;
        if (ended) return std::nullopt;
        if (c == '=') {
            // Padding may fill only the last one or two places of a quantum.
            if (filled < 2) return std::nullopt;
            ++padding;
            quantum[filled++] = 0;
        } else {
            const std::int8_t v = decodeTable[static_cast<unsigned char>(c)];
            if (v < 0 || padding > 0) return std::nullopt;
            quantum[filled++] = static_cast<std::uint32_t>(v);
        }
        if (filled == 4) {
            const std::uint32_t v = quantum[0] << 18 | quantum[1] << 12 | quantum[2] << 6 | quantum[3];
            out.push_back(static_cast<char>(v >> 16));
            if (padding < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
            if (padding < 1) out.push_back(static_cast<char>(v & 0xFF));
            ended = padding > 0;
            filled = 0;
        }
    }
    if (filled != 0) return std::nullopt;
    return out;
}

}  // namespace tarnel::text
