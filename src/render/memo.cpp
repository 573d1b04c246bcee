#include "render/memo.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/text/base64.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

namespace {

constexpr std::size_t minRun = 3;
constexpr std::size_t typeWidth = 22;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool isProtoWord(std::string_view s) {
    return std::find(protoWords.begin(), protoWords.end(), s) != protoWords.end();
}

bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

// The first byte from p on that is not printable ASCII, or end. Eight bytes
// at a time: a byte below 0x20 or above 0x7E sets its high bit in `stops`.
// Either test can flag a byte after a flagged one (a borrow or a carry moves
// up), never one before, so on a little-endian machine the lowest flag is
// the first stop; elsewhere the bytes are looked at one by one.
const char* skipPrintable(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (; end - p >= 8; p += 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            const std::uint64_t stops = (((v - ones * 0x20) & ~v) | (v + ones) | v) & highs;
            if (stops != 0) return p + std::countr_zero(stops) / 8;
        }
    }
    while (p < end && printable(*p)) ++p;
    return p;
}

// Maximal stretches of printable ASCII, at least three bytes long, in order.
std::vector<std::string_view> printableRuns(std::string_view bytes) {
    std::vector<std::string_view> runs;
    // A run and the byte that ends it take at least four bytes.
    runs.reserve(bytes.size() / (minRun + 1) + 1);
    const char* const end = bytes.data() + bytes.size();
    for (const char* at = bytes.data(); at != end;) {
        const char* const stop = skipPrintable(at, end);
        if (static_cast<std::size_t>(stop - at) >= minRun) runs.emplace_back(at, static_cast<std::size_t>(stop - at));
        at = stop == end ? stop : stop + 1;
    }
    return runs;
}

std::string typed(std::string_view type, std::string_view rest) {
    std::string out;
    out.reserve(typeWidth + 1 + rest.size());
    text::appendPadRight(out, type, typeWidth);
    out += ' ';
    out += rest;
    return out;
}

// The message type a run names: a type URL names it after its last "."; a
// bare word from its "Msg" to the next ".".
void takeType(std::string_view run, std::string_view& type) {
    if (!contains(run, "Msg")) return;
    if (run.front() == '/') {
        std::string_view t = run.substr(1);
        if (const std::size_t dot = t.rfind('.'); dot != std::string_view::npos) t.remove_prefix(dot + 1);
        type = t;
        return;
    }
    if (!type.empty()) return;
    std::string_view t = run.substr(run.find("Msg"));
    type = t.substr(0, t.find('.'));
}

std::string_view depositFallback(const std::vector<std::string_view>& runs) {
    for (const std::string_view r : runs) {
        if (isProtoWord(r) || r.front() == '/' || contains(r, "Msg")) continue;
        if (contains(r, ":") || contains(r, "/")) return r;
    }
    return {};
}

std::string sendFallback(const std::vector<std::string_view>& runs) {
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i] != "rune") continue;
        const std::string_view amount = runs[i + 1];
        if (!amount.empty() && std::all_of(amount.begin(), amount.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return shortAmount(amount) + " RUNE";
    }
    return {};
}

std::string details(const std::vector<std::string_view>& runs) {
    std::string joined;
    for (std::string_view r : runs) {
        if (const std::size_t brace = r.find('{'); brace != std::string_view::npos && brace > 0) r.remove_prefix(brace);
        if (!r.empty() && r.front() == '{' && contains(r, "}")) r = r.substr(0, r.rfind('}') + 1);

        if (r.size() < 6 || isProtoWord(r) || r.front() == '/' || contains(r, "Msg") || looksLikeContract(r)) continue;
        std::string_view detail;
        std::string compacted;  // holds the detail of a JSON run
        if (std::any_of(addressPrefixes.begin(), addressPrefixes.end(), [&](std::string_view p) { return r.starts_with(p); })) {
            detail = r;
        } else if (r.front() == '{') {
            compacted = compactJSON(r);
            detail = compacted;
        } else if (contains(r, ".") && !contains(r, " ")) {
            detail = r;
        } else {
            continue;
        }
        if (!joined.empty()) joined += "  ";
        joined += detail;
    }
    if (joined.size() > 100) {
        joined.resize(97);
        joined += "...";
    }
    return joined;
}

std::string words(const std::vector<std::string_view>& runs) {
    std::string joined;
    bool any = false;
    for (const std::string_view r : runs) {
        if (isProtoWord(r) || r.size() < 4 || r.front() == '/') continue;
        if (any) joined += " | ";
        joined += r;
        any = true;
    }
    if (joined.size() > 120) joined.resize(120);
    return joined;
}

}  // namespace

bool isTCMemo(std::string_view s) {
    // The prefixes a first byte can begin, one bit each: most runs begin
    // with a letter no prefix begins with, and the rest rule out all but a few.
    static_assert(memoPrefixes.size() <= 32);
    static constexpr auto firsts = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::size_t i = 0; i < memoPrefixes.size(); ++i) {
            const auto c = static_cast<unsigned char>(memoPrefixes[i].front());
            const std::uint32_t bit = std::uint32_t{1} << i;
            t[c] |= bit;
            if (c >= 'A' && c <= 'Z') t[c - 'A' + 'a'] |= bit;
            if (c >= 'a' && c <= 'z') t[c - 'a' + 'A'] |= bit;
        }
        return t;
    }();
    if (s.size() < 3) return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::uint32_t maybe = firsts[static_cast<unsigned char>(s.front())]; maybe != 0; maybe &= maybe - 1) {
        const std::string_view prefix = memoPrefixes[static_cast<std::size_t>(std::countr_zero(maybe))];
        if (s.size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), s.begin(), [&](char p, char c) { return upper(p) == upper(c); }))
            return true;
    }
    return false;
}

std::string_view cleanMemo(std::string_view s) {
    if (s.size() > 1 && !isTCMemo(s) && isTCMemo(s.substr(1))) return s.substr(1);
    return s;
}

bool looksLikeContract(std::string_view s) {
    return contains(s, "-0X") || contains(s, "-0x") || (s.starts_with(".") && contains(s, "-"));
}

std::string decodeMemo(std::string_view tx, style::Profile profile) {
    std::string decoded;
    if (!text::base64Decode(tx, decoded)) {
        if (tx.size() <= 40) return text::sanitize(tx);
        return text::sanitize(tx.substr(0, 40)) + "...";
    }
    const std::vector<std::string_view> runs = printableRuns(decoded);

    // Views of the decoded bytes, but for the text a MsgSend falls back on.
    std::string_view memo;
    std::string_view type;
    std::string sent;
    for (const std::string_view r : runs) {
        // The longest memo wins: a run no longer than the memo cannot, and
        // cleanMemo of r is r or r less its first byte.
        if (r.size() > memo.size()) {
            if (isTCMemo(r)) {
                memo = r;
            } else if (r.size() - 1 > memo.size() && isTCMemo(r.substr(1))) {
                memo = r.substr(1);
            }
        }
        takeType(r, type);
    }
    if (memo.empty() && type == "MsgDeposit") memo = depositFallback(runs);
    if (memo.empty() && type == "MsgSend") {
        sent = sendFallback(runs);
        memo = sent;
    }

    if (!memo.empty()) {
        const std::string_view cleaned = cleanMemo(memo);
        return type.empty() ? std::string(cleaned) : typed(type, cleaned);
    }
    if (!type.empty()) {
        const std::string found = details(runs);
        return found.empty() ? std::string(type) : typed(type, found);
    }
    if (std::string w = words(runs); !w.empty()) return w;
    std::string plain = "tx ";
    plain += text::sanitize(text::cutBytes(tx, 24));
    plain += "...";
    return dimStyle.render(plain, profile);
}

void appendMemo(std::string& out, std::string_view tx, style::Profile profile) { out += decodeMemo(tx, profile); }

bool namesNoisyType(std::string_view summary) {
    // Every noisy type begins with "Msg": only where the summary has one can
    // a name begin.
    static_assert(std::all_of(noisyMsgTypes.begin(), noisyMsgTypes.end(),
                              [](std::string_view name) { return name.starts_with("Msg"); }));
    for (std::size_t at = summary.find("Msg"); at != std::string_view::npos; at = summary.find("Msg", at + 1)) {
        const std::string_view rest = summary.substr(at);
        if (std::any_of(noisyMsgTypes.begin(), noisyMsgTypes.end(),
                        [&](std::string_view name) { return rest.starts_with(name); }))
            return true;
    }
    return false;
}

}  // namespace tarnel::render
