#include "lib/text/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

// The block decoders need SSSE3 or AVX2, chosen at run time: built where the
// compiler can aim one function at each. The quantum a step after them is
// their portable twin, which decodes everything alone with the portable
// kernels forced (cpu.hpp says no processor has either).
#include "lib/text/cpu.hpp"
#if defined(TARNEL_CPU_DISPATCH)
#define TARNEL_BASE64_SSSE3 1
#include <immintrin.h>
#endif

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

#ifdef TARNEL_BASE64_SSSE3

// Sixteen characters to twelve bytes a step, where the processor has SSSE3
// (a byte shuffle by table). Decodes whole blocks from `in` while at least
// `keep` characters are left after the block, and stops before a block that
// holds a character outside the alphabet ("=" included), which the scalar
// code then finds. Each step stores sixteen bytes, of which four are the
// next step's: the `keep` characters left decode to at least four bytes.
// Returns how many characters it decoded.
__attribute__((target("ssse3"))) std::size_t decodeBlocksSsse3(const unsigned char* in, std::size_t size,
                                                               std::size_t keep, char* out) {
    // A character is checked by its two halves. Its high half names a
    // class, one bit each; the table of low halves sets the bits of the
    // classes in which that low half is not in the alphabet:
    //   0x01 high half 0, 1 or 8 to F: nothing is;
    //   0x02 high half 2: only B ("+") and F ("/") are;
    //   0x04 high half 3: 0 to 9 ("0" to "9");
    //   0x08 high halves 4 and 6: 1 to F ("A" to "O", "a" to "o");
    //   0x10 high halves 5 and 7: 0 to A ("P" to "Z", "p" to "z").
    const __m128i highClass = _mm_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10,  //
                                            0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01);
    const __m128i lowRejects = _mm_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,  //
                                             0x03, 0x03, 0x07, 0x15, 0x17, 0x17, 0x17, 0x15);
    // What to add to a valid character, by its high half; "/" shares its
    // high half with "+" and is looked up one place lower.
    const __m128i shift = _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', 0 - 'A', 0 - 'A', 26 - 'a', 26 - 'a',  //
                                        0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F), slash = _mm_set1_epi8('/');
    // Bytes 2, 1, 0 of each 32-bit lane, which holds 24 bits of output.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t done = 0;
    for (; size - done >= 16 + keep; done += 16, out += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(v, 4), nibble);
        const __m128i rejected =
            _mm_and_si128(_mm_shuffle_epi8(highClass, high), _mm_shuffle_epi8(lowRejects, _mm_and_si128(v, nibble)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(rejected, _mm_setzero_si128())) != 0xFFFF) break;
        const __m128i sixes = _mm_add_epi8(v, _mm_shuffle_epi8(shift, _mm_add_epi8(high, _mm_cmpeq_epi8(v, slash))));
        // Pairs of six bits into twelve, pairs of twelve into twenty-four.
        const __m128i twelves = _mm_maddubs_epi16(sixes, _mm_set1_epi32(0x01400140));
        const __m128i words = _mm_madd_epi16(twelves, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(words, order));
    }
    return done;
}

// The same steps as decodeBlocksSsse3, two blocks of sixteen at a time in
// the two halves of an AVX2 register (its byte shuffles stay in their half),
// each half stored where its twelve bytes go.
__attribute__((target("avx2"))) std::size_t decodeBlocksAvx2(const unsigned char* in, std::size_t size,
                                                             std::size_t keep, char* out) {
    const __m256i highClass = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01));
    const __m256i lowRejects = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15, 0x17, 0x17, 0x17, 0x15));
    const __m256i shift = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', 0 - 'A', 0 - 'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0));
    const __m256i nibble = _mm256_set1_epi8(0x0F), slash = _mm256_set1_epi8('/');
    const __m256i order =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    std::size_t done = 0;
    for (; size - done >= 32 + keep; done += 32, out += 24) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(v, 4), nibble);
        const __m256i rejected = _mm256_and_si256(_mm256_shuffle_epi8(highClass, high),
                                                  _mm256_shuffle_epi8(lowRejects, _mm256_and_si256(v, nibble)));
        if (!_mm256_testz_si256(rejected, rejected)) break;
        const __m256i sixes =
            _mm256_add_epi8(v, _mm256_shuffle_epi8(shift, _mm256_add_epi8(high, _mm256_cmpeq_epi8(v, slash))));
        const __m256i twelves = _mm256_maddubs_epi16(sixes, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(twelves, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_shuffle_epi8(words, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
    }
    return done;
}

#endif

constexpr std::size_t failed = static_cast<std::size_t>(-1);

// Strict decoding of text without line breaks: whole quanta of four, "=" only
// as the last one or two characters. Writes to o, which has room for
// text.size() / 4 * 3 bytes; returns how many it wrote, or `failed`.
std::size_t decodeQuanta(std::string_view text, char* o) {
    if (text.size() % 4 != 0) return failed;
    if (text.empty()) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = text.size() - 4;
    // The last quantum may be padded: "xx==" gives one byte, "xxx=" two.
    const unsigned char* q = in + last;
    const std::size_t padding = q[3] != '=' ? 0 : q[2] != '=' ? 1 : 2;
    const std::size_t size = text.size() / 4 * 3 - padding;
    std::size_t i = 0;
#ifdef TARNEL_BASE64_SSSE3
    // Eight characters are kept for the scalar steps: the last quantum,
    // which may be padded, and room for each block's four extra bytes.
    if (text.size() >= 32 + 8 && haveAvx2()) {
        i = decodeBlocksAvx2(in, text.size(), 8, o);
        o += i / 4 * 3;
    }
    if (text.size() - i >= 16 + 8 && haveSsse3()) {
        const std::size_t n = decodeBlocksSsse3(in + i, text.size() - i, 8, o);
        i += n;
        o += n / 4 * 3;
    }
#endif
    for (; i < last; i += 4, o += 3) {
        const std::uint32_t v = first[in[i]] | second[in[i + 1]] | third[in[i + 2]] | fourth[in[i + 3]];
        if (v & notInAlphabet) return failed;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>((v >> 8) & 0xFF);
        o[2] = static_cast<char>(v & 0xFF);
    }
    const std::uint32_t v =
        first[q[0]] | second[q[1]] | (padding == 2 ? 0 : third[q[2]]) | (padding >= 1 ? 0 : fourth[q[3]]);
    if (v & notInAlphabet) return failed;
    o[0] = static_cast<char>(v >> 16);
    if (padding < 2) o[1] = static_cast<char>((v >> 8) & 0xFF);
    if (padding < 1) o[2] = static_cast<char>(v & 0xFF);
    return size;
}

}  // namespace

bool base64DecodeTo(std::string_view text, char* out, std::size_t& written) {
    // CR and LF are outside the alphabet, so text that holds them fails the
    // strict decoding: only then are they looked for and dropped.
    std::size_t n = decodeQuanta(text, out);
    if (n == failed) {
        if (text.find('\r') == std::string_view::npos && text.find('\n') == std::string_view::npos) return false;
        std::string joined;
        joined.reserve(text.size());
        for (const char c : text) {
            if (c != '\r' && c != '\n') joined += c;
        }
        n = decodeQuanta(joined, out);
        if (n == failed) return false;
    }
    written = n;
    return true;
}

}  // namespace tarnel::text
