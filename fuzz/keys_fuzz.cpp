// Terminal input from arbitrary bytes through the key decoder, whole, one
// byte at a time, and in pieces of uneven sizes (the first byte chooses
// them; all bytes are fed). The keys must be the same however the bytes were
// split, and every key is a name or text that is valid UTF-8 without
// control characters (a paste keeps its tabs and line breaks).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tui/keys.hpp"
#include "support.hpp"

namespace tarnel::fuzz {
namespace {

using Keys = std::vector<std::string>;

Keys decodeInPieces(std::string_view bytes, std::size_t a, std::size_t b) {
    tui::KeyDecoder d;
    Keys keys;
    for (std::size_t at = 0, turn = 0; at < bytes.size(); ++turn) {
        const std::size_t n = turn % 2 == 0 ? a : b;
        d.feed(bytes.substr(at, n), keys);
        at += n;
    }
    d.flush(keys);
    return keys;
}

void checkKey(const std::string& key) {
    FUZZ_CHECK(!key.empty());
    FUZZ_CHECK(validUtf8(key), key);
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\t' || key[i] == '\n') continue;
        FUZZ_CHECK(!controlAt(key, i), key);
    }
    FUZZ_CHECK(key.size() <= tui::KeyDecoder::pasteLimit, key);
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t a = size == 0 ? 1 : 1 + data[0] % 5, b = size == 0 ? 1 : 1 + data[0] / 5 % 11;

    const Keys whole = decodeInPieces(bytes, bytes.size() + 1, 1);
    const Keys bytewise = decodeInPieces(bytes, 1, 1);
    const Keys uneven = decodeInPieces(bytes, a, b);
    FUZZ_CHECK(bytewise == whole, bytes);
    FUZZ_CHECK(uneven == whole, bytes);
    for (const std::string& key : whole) checkKey(key);
    return 0;
}
