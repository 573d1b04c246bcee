#include "render/memo.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lib/text/base64.hpp"
#include "lib/text/bytes_present.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/printable_runs.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

namespace {

constexpr std::size_t typeWidth = 22;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The lengths of the protobuf words, one bit each: most runs have none of them.
constexpr std::uint64_t protoLengths = [] {
    std::uint64_t bits = 0;
    for (const std::string_view w : protoWords) bits |= std::uint64_t{1} << w.size();
    return bits;
}();

bool isProtoWord(std::string_view s) {
    if (s.size() >= 64 || ((protoLengths >> s.size()) & 1u) == 0) return false;
    return std::find(protoWords.begin(), protoWords.end(), s) != protoWords.end();
}

// The type padded to its column and a blank, for what follows it.
void appendTypeColumn(std::string& out, std::string_view type) {
    text::appendPadRight(out, type, typeWidth);
    out += ' ';
}

// The message type a run names: a type URL names it after its last "."; a
// bare word from its "Msg" to the next ".". `msg`: where the run has "Msg".
void takeType(std::string_view run, std::size_t msg, std::string_view& type) {
    if (msg == std::string_view::npos) return;
    if (run.front() == '/') {
        std::string_view t = run.substr(1);
        if (const std::size_t dot = t.rfind('.'); dot != std::string_view::npos) t.remove_prefix(dot + 1);
        type = t;
        return;
    }
    if (!type.empty()) return;
    std::string_view t = run.substr(msg);
    type = t.substr(0, t.find('.'));
}

// The memo prefixes whose first byte, or second, a byte can be, one bit
// each, without regard to case: most runs begin with two bytes no prefix
// begins with, and the rest rule out all but one or two.
static_assert(memoPrefixes.size() <= 32);
constexpr std::array<std::uint32_t, 256> memoBytesAt(std::size_t at) {
    std::array<std::uint32_t, 256> t{};
    for (std::size_t i = 0; i < memoPrefixes.size(); ++i) {
        const auto c = static_cast<unsigned char>(memoPrefixes[i][at]);
        const std::uint32_t bit = std::uint32_t{1} << i;
        t[c] |= bit;
        if (c >= 'A' && c <= 'Z') t[c - 'A' + 'a'] |= bit;
        if (c >= 'a' && c <= 'z') t[c - 'a' + 'A'] |= bit;
    }
    return t;
}
constexpr auto memoFirsts = memoBytesAt(0), memoSeconds = memoBytesAt(1);

// The prefixes that text beginning with bytes a and b may begin with.
std::uint32_t memoCandidates(char a, char b) {
    return memoFirsts[static_cast<unsigned char>(a)] & memoSeconds[static_cast<unsigned char>(b)];
}

enum Mark : std::uint32_t {
    hasM = 1u << 0,
    hasColon = 1u << 1,
    hasSlash = 1u << 2,
    hasOpenBrace = 1u << 3,
    hasDot = 1u << 4,
    hasSpace = 1u << 5,
    hasDash = 1u << 6,
};

// The bytes a run's tests look for, found in one pass over it. A run lies in
// the decoded bytes, and the slots follow them: there is room to read past.
std::uint32_t marksOf(std::string_view r) {
    return text::bytesPresentReadingPast<'M', ':', '/', '{', '.', ' ', '-'>(r);
}

// What a MsgDeposit without a memo shows instead: the first run that reads
// like an address or a path (not a protobuf word, no type URL, no "Msg").
bool depositCandidate(std::string_view r, std::uint32_t has, bool proto, bool msg) {
    if (proto || r.front() == '/' || msg) return false;
    return (has & (hasColon | hasSlash)) != 0;
}

bool allDigits(std::string_view r) {
    return std::all_of(r.begin(), r.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A list of texts with a separator, capped: once longer than `room` it
// takes nothing more (what would follow is cut off anyway), and it never
// grows more than a separator and a byte past it. It lives in a slot of
// fixed size at the end of the line buffer.
class Capped {
public:
    static constexpr std::size_t slack = 4;

    Capped(char* slot, std::size_t room, std::string_view separator)
        : slot_(slot), room_(room), separator_(separator) {}

    bool full() const { return size_ > room_; }
    void add(std::string_view text) {
        if (full()) return;
        if (size_ > 0) put(separator_);
        put(text.substr(0, room_ + 1 - std::min(room_ + 1, size_)));
    }
    std::string_view text() const { return {slot_, size_}; }

private:
    void put(std::string_view t) {
        std::memcpy(slot_ + size_, t.data(), t.size());
        size_ += t.size();
    }

    char* slot_;
    std::size_t room_;
    std::string_view separator_;
    std::size_t size_ = 0;
};

constexpr std::size_t detailsRoom = 100, wordsRoom = 120;
constexpr std::size_t detailsSlot = detailsRoom + Capped::slack, wordsSlot = wordsRoom + Capped::slack;

// Whether some address prefix can begin with c.
constexpr auto addressFirsts = [] {
    std::array<bool, 256> t{};
    for (const std::string_view p : addressPrefixes) t[static_cast<unsigned char>(p.front())] = true;
    return t;
}();

// A detail worth showing of a run, or nothing; a JSON run is compacted into
// `compacted`. `has` (marks found), `proto` and `msg` say what the run is,
// as a whole.
std::string_view detailOf(std::string_view r, std::uint32_t has, bool proto, bool msg, std::string& compacted) {
    if (has & hasOpenBrace) {
        // From its first brace to its last: another text than the run's.
        if (const std::size_t brace = r.find('{'); brace > 0) r.remove_prefix(brace);
        if (const std::size_t close = r.rfind('}'); close != std::string_view::npos) r = r.substr(0, close + 1);
        has = marksOf(r);
        proto = isProtoWord(r);
        msg = contains(r, "Msg");
    }
    // Every contract form holds a dash.
    if (r.size() < 6 || proto || r.front() == '/' || msg || ((has & hasDash) && looksLikeContract(r))) return {};
    if (addressFirsts[static_cast<unsigned char>(r.front())] &&
        std::any_of(addressPrefixes.begin(), addressPrefixes.end(),
                    [&](std::string_view p) { return r.starts_with(p); }))
        return r;
    if (r.front() == '{') {
        compacted = compactJSON(r);
        return compacted;
    }
    if ((has & hasDot) && !(has & hasSpace)) return r;
    return {};
}

// The summary of decoded transaction bytes, appended to `out`; `tx` is the
// text they were decoded from. `slots` points to room for the details and
// the words, apart from `out`'s text.
void appendSummary(std::string& out, std::string_view decoded, char* slots, std::string_view tx,
                   style::Profile profile) {
    // One pass over the runs gathers nearly all that any form of the summary
    // shows: the memo (the longest wins: a run no longer than the memo
    // cannot, and cleanMemo of r is r or r less its first byte), the type,
    // and what the summary falls back on when there is no memo. Only the
    // words, shown when there is no type either, take a pass of their own.
    std::string_view memo, type, deposit, sent, previous;
    Capped details(slots, detailsRoom, "  ");
    std::string compacted;  // only for a run of JSON
    PrintableRuns runs(decoded);
    for (std::string_view r; runs.next(r); previous = r) {
        // A memo begins at the run's first byte or, after a stray one, its
        // second; most runs begin with neither.
        if (r.size() > memo.size() && (memoCandidates(r[0], r[1]) | memoCandidates(r[1], r[2])) != 0) {
            if (isTCMemo(r)) {
                memo = r;
            } else if (r.size() - 1 > memo.size() && isTCMemo(r.substr(1))) {
                memo = r.substr(1);
            }
        }
        // Past a memo only a type URL can change what is shown.
        if (!memo.empty() && !type.empty() && r.front() != '/') continue;
        const std::uint32_t has = marksOf(r);
        const std::size_t msg = (has & hasM) ? r.find("Msg") : std::string_view::npos;
        takeType(r, msg, type);
        if (!memo.empty()) continue;  // a memo, once found, is all that is shown
        const bool proto = isProtoWord(r), hasMsg = msg != std::string_view::npos;
        if (deposit.empty() && depositCandidate(r, has, proto, hasMsg)) deposit = r;
        if (sent.empty() && previous == "rune" && allDigits(r)) sent = r;
        if (!details.full()) {
            if (const std::string_view d = detailOf(r, has, proto, hasMsg, compacted); !d.empty()) details.add(d);
        }
    }

    if (memo.empty() && type == "MsgDeposit") memo = deposit;
    if (!memo.empty()) {
        if (!type.empty()) appendTypeColumn(out, type);
        out += cleanMemo(memo);
        return;
    }
    if (type == "MsgSend" && !sent.empty()) {
        // "N RUNE" begins with a digit and no memo prefix does: cleanMemo
        // would leave it as it is.
        appendTypeColumn(out, type);
        shortAmount(out, sent);
        out += " RUNE";
        return;
    }
    if (!type.empty()) {
        if (details.text().empty()) {
            out += type;
            return;
        }
        appendTypeColumn(out, type);
        // Cut on the text as it came and scrubbed after: a control that
        // became U+FFFD first would take three bytes of the room, and a cut
        // could split it. (Only a JSON detail can hold one: the runs are
        // printable ASCII.)
        const std::string_view d = details.text();
        const std::size_t start = out.size();
        out += d.size() > detailsRoom ? d.substr(0, detailsRoom - 3) : d;
        text::sanitizeFrom(out, start);
        if (d.size() > detailsRoom) out += "...";
        return;
    }
    // With neither memo nor type, the words: every run that is no protobuf
    // word or type URL, in a pass of their own, as few summaries need them.
    Capped words(slots + detailsSlot, wordsRoom, " | ");
    PrintableRuns again(decoded);
    for (std::string_view r; !words.full() && again.next(r);) {
        if (r.size() >= 4 && r.front() != '/' && !isProtoWord(r)) words.add(r);
    }
    if (!words.text().empty()) {
        out += words.text().substr(0, wordsRoom);
        return;
    }
    dimStyle.open(out, profile);
    out += "tx ";
    text::appendSanitized(out, text::cutBytes(tx, 24));
    out += "...";
    dimStyle.close(out, profile);
}

}  // namespace

bool isTCMemo(std::string_view s) {
    if (s.size() < 3) return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::uint32_t maybe = memoCandidates(s[0], s[1]); maybe != 0; maybe &= maybe - 1) {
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
    std::string out;
    appendMemo(out, tx, profile);
    return out;
}

// The transaction is decoded into room each thread keeps, with room after
// it for the details and words the summary may fall back on; the summary is
// appended to `out`. The room grows to the widest transaction seen, up to a
// bound, and is never cleared: past the first events nothing is allocated.
// A larger transaction, which only a hostile feed sends, gets room of its
// own that goes with it.
void appendMemo(std::string& out, std::string_view tx, style::Profile profile) {
    constexpr std::size_t keptRoom = 64 * 1024;
    thread_local std::string kept;
    std::string once;
    const std::size_t need = text::base64DecodedRoom(tx.size()) + detailsSlot + wordsSlot;
    std::string& scratch = need <= keptRoom ? kept : once;
    if (scratch.size() < need) scratch.resize(need);
    std::size_t size = 0;
    if (!text::base64DecodeTo(tx, scratch.data(), size)) {
        text::appendSanitized(out, text::cutBytes(tx, 40));
        if (tx.size() > 40) out += "...";
        return;
    }
    appendSummary(out, std::string_view(scratch.data(), size), scratch.data() + size, tx, profile);
}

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
