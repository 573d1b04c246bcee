#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/columns.hpp"
#include "render/hash_style.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

namespace {

constexpr std::string_view arrow = " -> ";

// Strings borrow from the payload, which outlives the body being built.
struct SwapPayload {
    json::Text txId, sourceAsset, targetAsset, deposit, in, out;
    std::int64_t lastHeight = 0, count = 0, quantity = 0;
};

void decodeSwap(const json::Scanned& data, SwapPayload& p) {
    json::Record r;
    r.field("tx_id", p.txId)
        .field("source_asset", p.sourceAsset)
        .field("target_asset", p.targetAsset)
        .field("last_height", p.lastHeight)
        .field("count", p.count)
        .field("quantity", p.quantity)
        .field("deposit", p.deposit)
        .field("in", p.in)
        .field("out", p.out);
    r.decode(data);
}

// "SRC -> DST" of the two assets' short names.
std::string pairText(std::string_view source, std::string_view target) {
    std::string pair;
    shortAsset(pair, source);
    pair += arrow;
    shortAsset(pair, target);
    return pair;
}

// count × 100 / quantity as whole percent, capped at 100; 0 without a
// quantity. The product wraps like the feed's own 64-bit arithmetic rather
// than overflowing.
std::int64_t percent(std::int64_t count, std::int64_t quantity) {
    if (quantity < 1) return 0;
    const auto product = static_cast<std::int64_t>(static_cast<std::uint64_t>(count) * 100u);
    const std::int64_t q = product / quantity;
    return q > 100 ? 100 : q;
}

// A number padded to `width` columns (at most 8), appended in one step. Out
// of line: a line has three.
[[gnu::noinline]] void appendNumber(std::string& out, std::int64_t n, bool padLeft, std::size_t width) {
    // Room for eight blanks on either side of the longest number, 20 bytes,
    // laid down first.
    char text[8 + 24 + 8];
    std::memset(text, ' ', sizeof text);
    char* const digits = text + 8;
    const auto end = std::to_chars(digits, digits + 24, n).ptr;
    // Digits and a sign: a column a byte.
    const auto size = static_cast<std::size_t>(end - digits);
    const std::size_t pad = size < width ? width - size : 0;
    out.append(padLeft ? digits - pad : digits, size + pad);
}

// Whether an amount's short form is "0".
bool isZero(std::string_view amount) { return amount.empty() || amount == "0"; }

}  // namespace

void swapsBody(std::string& out, SwapPairs& swapPairs, std::string_view type, const json::Scanned& data,
               style::Profile profile) {
    SwapPayload p;
    decodeSwap(data, p);
    const std::string_view txId = p.txId.view;
    const std::string_view shortId = text::cutBytes(txId, 8);

    const bool snapshot = type == "snapshot";
    const std::size_t mark = out.size();
    if (!snapshot) {
        // Without colour the id's style is never drawn: its hash is spared.
        appendSanitized(out, profile == style::Profile::none ? style::Style{} : hashStyle(shortId), shortId, profile);
        out += "  ";
    }

    // The pair shown: from the memory for an event that omits the assets,
    // or from the event's assets, which the memory then keeps as shown.
    std::optional<std::string_view> remembered;
    if (p.sourceAsset.view.empty() && !txId.empty()) remembered = swapPairs.get(txId);
    // A remembered pair is "SRC -> DST" split at its first arrow and joined
    // again: the text itself.
    if (remembered && remembered->find(arrow) != std::string_view::npos) {
        appendColumn(out, *remembered, 20);
    } else {
        const std::size_t pair = out.size();
        shortAsset(out, p.sourceAsset.view);
        out += arrow;
        shortAsset(out, p.targetAsset.view);
        // Scrubbed before it is kept: the memory holds the pair as shown, and
        // scrubbing it again when it is shown changes nothing.
        // Short assets of printable ASCII are pieces of it: nothing to scrub,
        // and a column a byte.
        const bool plain = p.sourceAsset.plain && p.targetAsset.plain;
        if (!plain) text::sanitizeFrom(out, pair);
        if (!p.sourceAsset.view.empty() && !txId.empty()) swapPairs.set(txId, std::string_view(out).substr(pair));
        if (const std::size_t n = out.size() - pair; !plain) {
            padFrom(out, pair, 20);
        } else if (n < 20) {
            out.append(20 - n, ' ');
        }
    }
    if (snapshot) {
        // The line shows "snapshot received"; only the memory mattered.
        out.resize(mark);
        return;
    }

    if (type == "new") {
        out += "  deposit=";
        const std::size_t start = out.size();
        shortAmount(out, p.deposit.view);
        if (!p.deposit.plain) text::sanitizeFrom(out, start);
    } else if (type == "complete") {
        out += "  ";
        goodStyle.renderTo(out, "done", profile);
        swapPairs.remove(txId);
    } else {
        if (!isZero(p.in.view) || !isZero(p.out.view)) {
            out += "  in=";
            appendAmountColumn(out, p.in.view, 10);
            out += " out=";
            appendAmountColumn(out, p.out.view, 10);
        }
        out += "  ";
        appendNumber(out, p.count, true, 3);
        out += '/';
        appendNumber(out, p.quantity, false, 3);
        out += "  ";
        appendNumber(out, percent(p.count, p.quantity), true, 3);
        out += '%';
    }
}

void prefillSwapPairs(SwapPairs& swapPairs, const json::Scanned& data) {
    if (!data.valid() || (data.kind() != json::Kind::array && data.kind() != json::Kind::null)) return;

    struct Entry {
        std::string txId, sourceAsset, targetAsset;
    };
    std::vector<Entry> entries;
    json::Elements elements(data.value());
    json::Value element;
    while (elements.next(element)) {
        Entry e;
        json::Record r;
        r.field("tx_id", e.txId).field("source_asset", e.sourceAsset).field("target_asset", e.targetAsset);
        // One mistyped member anywhere and the snapshot is not trusted at all.
        if (r.decode(element.raw) != json::Status::ok) return;
        entries.push_back(std::move(e));
    }
    for (const Entry& e : entries) {
        if (!e.txId.empty() && !e.sourceAsset.empty()) swapPairs.set(e.txId, pairText(e.sourceAsset, e.targetAsset));
    }
}

}  // namespace tarnel::render
