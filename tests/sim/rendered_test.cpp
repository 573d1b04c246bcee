// A few thousand events of one network taken in the way the monitor takes
// them: each envelope decoded, the swap pairs filled from the snapshot, each
// event but heartbeats rendered as a plain line. Every line has to make sense.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "feed/channels.hpp"
#include "feed/event.hpp"
#include "play.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/memo.hpp"
#include "render/road.hpp"
#include "support/envelope.hpp"
#include "support/short_forms.hpp"

namespace tarnel::sim::network {
namespace {

using testing::allDigits;
using testing::Failures;
using testing::members;
using testing::text;

// One rendered event other than a heartbeat. It holds the decoded envelope, the full line, the
// body cut at bodyColumn, the renderer's noise flag and the height after the event.
struct Line {
    tarnel::feed::testing::Envelope event;
    std::string body;  // the line after its clock, channel and type columns
    std::string line;
    // The tests below expect this flag only on mempool and mimir lines.
    bool noisy;
    std::int64_t height;
};

// Everything the feed tests read: the raw play, its rendered lines, every channel and type pair
// seen, and a count of envelopes that failed to decode.
struct Rendered {
    testing::Played played;
    std::vector<Line> lines;                              // heartbeats left out
    std::set<std::pair<std::string, std::string>> kinds;  // channel and type, heartbeats too
    std::size_t undecoded = 0;
};

// clock (8), channel (8), type (9), each followed by one space.
constexpr std::size_t bodyColumn = 8 + 1 + 8 + 1 + 9 + 1;

// Built once on first call through a function-local static and shared by every test below, so the
// 5000-event play and its rendering run a single time.
const Rendered& rendered() {
    static const Rendered r = [] {
        Rendered r;
        r.played = testing::play(20260101, 5000);
        render::Road road;
        feed::event snapshot;
        // The road must remember the snapshot before any event is rendered. If the snapshot fails
        // to decode, rendering still goes on without it.
        if (feed::decodeEvent(r.played.snapshot, snapshot))
            road.remember(snapshot.Channel.view, snapshot.Type.view, snapshot.Data);
        // A fixed moment is passed as now, so the rendered lines do not depend on the wall clock.
        const auto now = std::chrono::sys_days{std::chrono::May / 1 / 2024} + std::chrono::hours(12);
        for (const auto& step : r.played.steps) {
            auto e = tarnel::feed::testing::decodeEnvelope(step.envelope);
            if (!e) {
                ++r.undecoded;
                continue;
            }
            r.kinds.emplace(e->Channel, e->Type);
            if (e->Type == "heartbeat") continue;
            // The payload is scanned once, and its result is passed to render together with a copy
            // of the data.
            const json::Scanned& payload = road.scan(e->Data);
            auto out = road.render(e->Channel, e->Type, std::string(e->Data), payload, now, style::Profile::none);
            // A line no longer than bodyColumn gets an empty body, which then fails the form
            // regexes below.
            Line l{std::move(*e), out.line.size() > bodyColumn ? out.line.substr(bodyColumn) : "", out.line, out.noisy,
                   step.height};
            r.lines.push_back(std::move(l));
        }
        return r;
    }();
    return r;
}

TEST(RenderedFeed, EveryEnvelopeDecodesOnTheChannelNextNamed) {
    const auto& r = rendered();
    EXPECT_EQ(r.undecoded, 0u);
    ASSERT_TRUE(tarnel::feed::testing::decodeEnvelope(r.played.snapshot));
    Failures f;
    for (const auto& s : r.played.steps) {
        const auto e = tarnel::feed::testing::decodeEnvelope(s.envelope);
        // The index is checked against knownChannels.size() before it is used, so an out-of-range
        // channel is reported instead of read past the end.
        if (!e || s.channel >= feed::knownChannels.size() || e->Channel != feed::knownChannels[s.channel])
            f.add("channel index", s.envelope);
    }
    EXPECT_TRUE(f.empty()) << f.report();
}

TEST(RenderedFeed, EveryChannelAndTypeShowsUp) {
    const auto& kinds = rendered().kinds;
    // clang-format off
    for (const auto& [channel, type] : std::initializer_list<std::pair<const char*, const char*>>{
             {"swaps", "new"}, {"swaps", "update"}, {"swaps", "complete"}, {"pools", "update"},
             {"inbound", "update"}, {"mempool", "new_tx"}, {"mimir", "set"}})
        // clang-format on
        EXPECT_TRUE(kinds.contains({channel, type})) << channel << " " << type;
    // Every known channel must have sent at least one heartbeat.
    for (const auto channel : feed::knownChannels)
        EXPECT_TRUE(kinds.contains({std::string(channel), "heartbeat"})) << channel;
}

TEST(RenderedFeed, HeightsNeverGoBackAndRiseOverTime) {
    const auto& r = rendered();
    std::int64_t last = 0, first = 0;
    Failures f;
    for (const auto& s : r.played.steps) {
        const auto e = tarnel::feed::testing::decodeEnvelope(s.envelope);
        const auto m = members(e->Data);
        const std::string h = text(m, "last_height");
        // Swap events and heartbeats must carry exactly the current height. On other channels
        // last_height, when present, only must never fall back.
        if (e->Channel == "swaps" || e->Type == "heartbeat") {
            if (h != std::to_string(s.height)) f.add("last_height is not the height now", s.envelope);
        }
        // Events without last_height take no part in the ordering check.
        if (h.empty()) continue;
        const std::int64_t height = std::stoll(h);
        if (height < last) f.add("last_height went back", s.envelope);
        // 0 works as "none yet" here because heights start above 19 million.
        if (first == 0) first = height;
        last = std::max(last, height);
    }
    EXPECT_TRUE(f.empty()) << f.report();
    // 5000 events are about 250 seconds: some forty blocks.
    EXPECT_GE(last - first, 30);
}

TEST(RenderedFeed, SwapLinesShowTheirPairAndSensibleProgress) {
    const auto& r = rendered();
    // What each swap in flight was born with, from the snapshot and "new".
    struct Known {
        std::string pair;
        std::int64_t count, quantity;
        std::uint64_t in, out;
    };
    // Maps tx_id to the pair, built from short asset forms, and to the count, quantity, in and out
    // seen last.
    std::map<std::string, Known> inFlight;
    const auto snapshot = tarnel::feed::testing::decodeEnvelope(r.played.snapshot);
    const auto doc = json::parse(snapshot->Data);
    ASSERT_TRUE(doc && doc->kind == json::Kind::array);
    json::Elements el(*doc);
    json::Value v;
    // Seeded from the snapshot, so updates and completions of swaps born before the first event
    // can be checked.
    while (el.next(v)) {
        const auto m = members(v.raw);
        inFlight[text(m, "tx_id")] = {tarnel::render::testing::shortAsset(text(m, "source_asset")) + " -> " +
                                          tarnel::render::testing::shortAsset(text(m, "target_asset")),
                                      std::stoll(text(m, "count")), std::stoll(text(m, "quantity")),
                                      std::stoull(text(m, "in")), std::stoull(text(m, "out"))};
    }
    ASSERT_GE(inFlight.size(), 5u);

    // The pair is padded to 20 and never cut.
    const std::regex progress(R"(^(\w{8})  (\S+ -> \S+) *  in=(\S+) +out=(\S+) +(.{3})/(.{3})  (.{3})%$)");
    // Every swap body opens with the first eight characters of the id. new ends with the deposit
    // as a decimal, and complete ends with done.
    const std::regex opening(R"(^(\w{8})  (\S+ -> \S+) *  deposit=\d+\.\d+$)");
    const std::regex closing(R"(^(\w{8})  (\S+ -> \S+) *  done$)");
    // 64 uppercase hex digits.
    const std::regex txId("[0-9A-F]{64}");
    std::map<std::string, std::size_t> types;
    std::size_t updatesWithAssets = 0;
    Failures f;
    for (const Line& l : r.lines) {
        if (l.event.Channel != "swaps") continue;
        ++types[l.event.Type];
        const auto m = members(l.event.Data);
        const std::string id = text(m, "tx_id");
        // Every swap type other than new and complete is expected in the progress form.
        const std::regex& form = l.event.Type == "new" ? opening : l.event.Type == "complete" ? closing : progress;
        std::smatch got;
        if (!std::regex_match(l.body, got, form)) {
            f.add("body form", l.line);
            continue;
        }
        const std::string pair = got[2];
        if (pair.find('?') != std::string::npos) f.add("unknown pair", l.line);
        if (got[1] != id.substr(0, 8)) f.add("short id", l.line);

        if (l.event.Type == "new") {
            if (!std::regex_match(id, txId)) f.add("tx id", l.line);
            // A new swap's id must not be in flight already, whether from the snapshot or from an
            // earlier new.
            if (inFlight.contains(id)) f.add("born twice", l.line);
            const std::string source = text(m, "source_asset"), target = text(m, "target_asset");
            if (source.empty() || target.empty() || source == target) f.add("assets", l.line);
            const std::int64_t quantity = std::stoll(text(m, "quantity"));
            // A new swap starts at count 0 with 1 to 20 sub-swaps, and its deposit must be a
            // nonzero run of digits.
            if (text(m, "count") != "0" || quantity < 1 || quantity > 20) f.add("count and quantity", l.line);
            if (!allDigits(text(m, "deposit")) || text(m, "deposit") == "0") f.add("deposit", l.line);
            inFlight[id] = {
                tarnel::render::testing::shortAsset(source) + " -> " + tarnel::render::testing::shortAsset(target), 0,
                quantity, 0, 0};
            continue;
        }
        const auto known = inFlight.find(id);
        // An update or completion must follow a known birth. Completed swaps are erased, so a
        // later event for the same id lands here.
        if (known == inFlight.end()) {
            f.add("not in flight", l.line);
            continue;
        }
        if (pair != known->second.pair) f.add("pair is not the one it was born with", l.line);
        if (l.event.Type == "complete") {
            // A swap may complete only once its count has reached its quantity.
            if (known->second.count != known->second.quantity) f.add("completed before its last sub-swap", l.line);
            inFlight.erase(known);
            continue;
        }
        // These values come from the rendered columns, not the payload, so the renderer's output
        // is what gets checked. std::stoll skips the leading spaces in the three-wide fields.
        const std::int64_t count = std::stoll(got[5]), quantity = std::stoll(got[6]), percent = std::stoll(got[7]);
        if (count != known->second.count + 1 || quantity != known->second.quantity) f.add("count steps by one", l.line);
        if (count > quantity) f.add("count above quantity", l.line);
        // The percent is truncated integer division: count 1 of quantity 3 gives 33.
        if (percent != count * 100 / quantity) f.add("percent", l.line);
        const std::uint64_t in = std::stoull(text(m, "in")), out = std::stoull(text(m, "out"));
        // in and out must be positive and never shrink from one update to the next.
        if (in == 0 || out == 0 || in < known->second.in || out < known->second.out) f.add("in and out grow", l.line);
        const bool withAssets = m.contains("source_asset");
        // An update carries both assets or neither.
        if (withAssets != m.contains("target_asset")) f.add("one asset without the other", l.line);
        updatesWithAssets += withAssets;
        known->second.count = count;
        known->second.in = in;
        known->second.out = out;
    }
    EXPECT_TRUE(f.empty()) << f.report();
    EXPECT_GT(types["new"], 100u);
    EXPECT_GT(types["update"], types["new"]);
    EXPECT_GT(types["complete"], 100u);
    // Progress mostly leaves the assets out, so the pair memory carries it.
    EXPECT_GT(updatesWithAssets, 0u);
    // Fewer than a quarter of updates may carry their assets.
    EXPECT_LT(updatesWithAssets * 4, types["update"]);
}

TEST(RenderedFeed, PoolLinesShowAnAssetAndBothSides) {
    // Asset, then the rune side after R and the asset side after A, each a decimal, then any
    // status text.
    const std::regex form(R"(^(\S+) +R(\d+\.\d+) +A(\d+\.\d+) *(.*)$)");
    const std::regex apy(R"(0\.\d{4})");
    std::set<std::string> pools;
    Failures f;
    for (const Line& l : rendered().lines) {
        if (l.event.Channel != "pools") continue;
        const auto m = members(l.event.Data);
        std::smatch got;
        if (!std::regex_match(l.body, got, form)) {
            f.add("body form", l.line);
            continue;
        }
        pools.insert(got[1]);
        // "0.00" on either side counts as empty.
        if (got[2] == "0.00" || got[3] == "0.00") f.add("an empty side", l.line);
        if (!std::regex_match(text(m, "pool_apy"), apy)) f.add("pool_apy", l.line);
        const std::string status = text(m, "status");
        if (status != "Available" && status != "Staged" && status != "Suspended") f.add("status", l.line);
        // The status text must be absent exactly when the status is Available.
        if ((status == "Available") != got[4].str().empty()) f.add("status shown", l.line);
        if (!allDigits(text(m, "balance_rune")) || !allDigits(text(m, "balance_asset"))) f.add("balances", l.line);
    }
    EXPECT_TRUE(f.empty()) << f.report();
    EXPECT_GE(pools.size(), 10u);
}

TEST(RenderedFeed, InboundLinesShowAChainItsStateAndGasRate) {
    // clang-format off
    const std::map<std::string, std::pair<std::string, std::string>> chains = {
        {"BTC", {"satsperbyte", "bc1q"}}, {"ETH", {"gwei", "0x"}},  {"BSC", {"gwei", "0x"}},
        {"GAIA", {"uatom", "cosmos1"}},   {"AVAX", {"nAVAX", "0x"}}, {"DOGE", {"satsperbyte", "D"}},
        {"LTC", {"satsperbyte", "ltc1"}}, {"BCH", {"satsperbyte", "q"}}, {"BASE", {"gwei", "0x"}},
    };
    // clang-format on
    const std::regex form(R"(^(\w+) +(active|HALTED)  G(\d+)$)");
    // Chains that rendered a line. All nine in the table must appear.
    std::set<std::string> seen;
    Failures f;
    for (const Line& l : rendered().lines) {
        if (l.event.Channel != "inbound") continue;
        const auto m = members(l.event.Data);
        std::smatch got;
        if (!std::regex_match(l.body, got, form)) {
            f.add("body form", l.line);
            continue;
        }
        const auto chain = chains.find(got[1]);
        if (chain == chains.end()) {
            f.add("chain", l.line);
            continue;
        }
        seen.insert(got[1]);
        // gas_rate_units must match the chain's entry in the table.
        if (text(m, "gas_rate_units") != chain->second.first) f.add("gas units", l.line + " " + l.event.Data);
        // An address must start with its chain's prefix and be at least 30 characters long.
        if (!text(m, "address").starts_with(chain->second.second) || text(m, "address").size() < 30)
            f.add("address", l.event.Data);
        if (text(m, "outbound_fee") != "true" && text(m, "outbound_fee") != "false")
            f.add("outbound_fee", l.event.Data);
        // A gas rate of "0" is reported.
        if (got[3] == "0") f.add("no gas", l.line);
    }
    EXPECT_TRUE(f.empty()) << f.report();
    EXPECT_EQ(seen.size(), chains.size());
}

TEST(RenderedFeed, MempoolLinesNameTheMessageAndShowTheMemoOrAmount) {
    // Two decimals from 1 RUNE on, all eight below.
    const std::regex sendAmount(R"(^([1-9]\d*\.\d{2}|0\.\d{8}) RUNE$)");
    std::map<std::string, std::size_t> types;
    Failures f;
    for (const Line& l : rendered().lines) {
        if (l.event.Channel != "mempool") continue;
        // A body that begins "tx " is a transaction that could not be decoded into a message.
        if (l.body.starts_with("tx ")) {
            f.add("undecoded", l.line);
            continue;
        }
        // The message type is the body up to its first space.
        const std::string type = l.body.substr(0, l.body.find(' '));
        ++types[type];
        if (!type.starts_with("Msg")) f.add("no message type", l.line);
        // The type column is 23 characters wide, and the memo or amount starts after it. The check
        // below requires only spaces between the type and that column.
        const std::string rest = l.body.size() > 23 ? l.body.substr(23) : "";
        if (l.body.size() > type.size() &&
            l.body.substr(type.size(), 23 - type.size()).find_first_not_of(' ') != std::string::npos)
            f.add("type column", l.line);
        if (type == "MsgDeposit") {
            // A deposit memo must pass isTCMemo and come back unchanged from cleanMemo.
            if (!render::isTCMemo(rest) || render::cleanMemo(rest) != rest) f.add("deposit memo", l.line);
            // A lowercase "swap:" memo is accepted through the "SWAP:" prefix.
            const bool known = std::any_of(render::memoPrefixes.begin(), render::memoPrefixes.end(), [&](auto p) {
                return rest.starts_with(p) || (rest.starts_with("swap:") && p == "SWAP:");
            });
            if (!known) f.add("deposit memo begins oddly", l.line);
            if (l.noisy) f.add("a deposit is noise", l.line);
        } else if (type == "MsgSend") {
            if (!std::regex_match(rest, sendAmount)) f.add("send amount", l.line);
            if (l.noisy) f.add("a send is noise", l.line);
        } else if (!l.noisy) {
            f.add("node traffic is not noise", l.line);
        }
    }
    EXPECT_TRUE(f.empty()) << f.report();
    // Each of the four common message types must show more than 20 times, and at least one of the
    // two rare ones must appear.
    for (const char* t : {"MsgDeposit", "MsgSend", "MsgObservedTxIn", "MsgNetworkFee"}) EXPECT_GT(types[t], 20u) << t;
    EXPECT_GT(types["MsgSolvency"] + types["MsgTssKeysignFail"], 0u);
}

TEST(RenderedFeed, MimirLinesShowAKeyAndAnIntegerValue) {
    // An uppercase or numeric key followed by an integer value.
    const std::regex form(R"(^([A-Z0-9]+) +(\d+)$)");
    std::set<std::string> keys;
    Failures f;
    for (const Line& l : rendered().lines) {
        if (l.event.Channel != "mimir") continue;
        std::smatch got;
        if (!std::regex_match(l.body, got, form)) {
            f.add("body form", l.line);
            continue;
        }
        keys.insert(got[1]);
        const auto m = members(l.event.Data);
        // A value, when present, must be a JSON number.
        if (m.contains("value") && m.at("value").kind != json::Kind::number) f.add("value is no number", l.line);
        // A mimir line is noise exactly when its key is MAXRUNESUPPLY.
        if (l.noisy != (got[1] == "MAXRUNESUPPLY")) f.add("noise", l.line);
    }
    EXPECT_TRUE(f.empty()) << f.report();
    EXPECT_TRUE(keys.contains("MAXRUNESUPPLY"));
    EXPECT_GE(keys.size(), 8u);
}

TEST(RenderedFeed, NoiseIsThereButAMinority) {
    std::size_t noisy = 0, all = 0, noisyMempool = 0, noisyMimir = 0;
    for (const Line& l : rendered().lines) {
        ++all;
        if (!l.noisy) continue;
        ++noisy;
        noisyMempool += l.event.Channel == "mempool";
        noisyMimir += l.event.Channel == "mimir";
    }
    EXPECT_GT(noisyMempool, 0u);
    EXPECT_GT(noisyMimir, 0u);
    // Noise may come only from mempool and mimir.
    EXPECT_EQ(noisy, noisyMempool + noisyMimir);
    // Noise must be under a quarter of all rendered lines.
    EXPECT_LT(noisy * 4, all) << noisy << " of " << all;
}

}  // namespace
}  // namespace tarnel::sim::network
