#include <cstdint>
#include <string>
#include <vector>

#include "lib/json/record.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/utf8.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/hash_style.hpp"
#include "render/styles.hpp"

namespace tarnel::render {

namespace {

constexpr std::string_view arrow = " -> ";

struct SwapPayload {
    std::string txId, sourceAsset, targetAsset, deposit, in, out;
    std::int64_t lastHeight = 0, count = 0, quantity = 0;
};

SwapPayload decodeSwap(std::string_view data) {
    SwapPayload p;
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
    return p;
}

std::string pairText(std::string_view src, std::string_view dst) {
    std::string pair(src);
    pair += arrow;
    pair += dst;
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

}  // namespace

std::string swapsBody(SwapPairs& swapPairs, std::string_view type, std::string_view data,
                      style::Profile profile) {
    const SwapPayload p = decodeSwap(data);
    std::string src = shortAsset(p.sourceAsset);
    std::string dst = shortAsset(p.targetAsset);
    const std::string_view shortId = text::cutBytes(p.txId, 8);

    if (!p.sourceAsset.empty() && !p.txId.empty()) {
        swapPairs.set(p.txId, pairText(src, dst));
    } else if (p.sourceAsset.empty() && !p.txId.empty()) {
        if (const auto remembered = swapPairs.get(p.txId)) {
            const std::size_t at = remembered->find(arrow);
            if (at != std::string_view::npos) {
                src = remembered->substr(0, at);
                dst = remembered->substr(at + arrow.size());
            }
        }
    }

    std::string body = hashStyle(shortId).render(text::sanitize(shortId), profile);
    body += "  ";
    body += text::padRight(text::sanitize(pairText(src, dst)), 20);

    if (type == "new") {
        body += "  deposit=";
        body += text::sanitize(shortAmount(p.deposit));
    } else if (type == "complete") {
        body += "  ";
        body += goodStyle.render("done", profile);
        swapPairs.remove(p.txId);
    } else if (type == "snapshot") {
        return "";  // the line shows "snapshot received"; only the memory mattered
    } else {
        const std::string i = shortAmount(p.in);
        const std::string o = shortAmount(p.out);
        if (i != "0" || o != "0") {
            body += "  in=";
            body += text::padRight(text::sanitize(i), 10);
            body += " out=";
            body += text::padRight(text::sanitize(o), 10);
        }
        body += "  ";
        body += text::padLeft(std::to_string(p.count), 3);
        body += '/';
        body += text::padRight(std::to_string(p.quantity), 3);
        body += "  ";
        body += text::padLeft(std::to_string(percent(p.count, p.quantity)), 3);
        body += '%';
    }
    return body;
}

void prefillSwapPairs(SwapPairs& swapPairs, std::string_view data) {
    const auto doc = json::parse(data);
    if (!doc || (doc->kind != json::Kind::array && doc->kind != json::Kind::null)) return;

    struct Entry {
        std::string txId, sourceAsset, targetAsset;
    };
    std::vector<Entry> entries;
    json::Elements elements(*doc);
    json::Value element;
    while (elements.next(element)) {
        Entry e;
        json::Record r;
        r.field("tx_id", e.txId).field("source_asset", e.sourceAsset).field("target_asset", e.targetAsset);
        // One mistyped member anywhere and the snapshot is not trusted at all.
        if (r.decode(element) != json::Status::ok) return;
        entries.push_back(std::move(e));
    }
    for (const Entry& e : entries) {
        if (!e.txId.empty() && !e.sourceAsset.empty())
            swapPairs.set(e.txId, pairText(shortAsset(e.sourceAsset), shortAsset(e.targetAsset)));
    }
}

}  // namespace tarnel::render
