// The line formatters against a reference written plainly for this test:
// the payload parsed into a value, each member matched to its field by
// name in a loop of its own, every piece a string of its own, then padded
// and scrubbed as whole strings. The program picks its fields from the
// members its one scan recorded and writes straight into the line, with
// fast roads for printable ASCII; the two must agree on every event of the
// simulated feed and on hostile variations of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "feed/event.hpp"
#include "lib/json/value.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/trim.hpp"
#include "lib/text/utf8.hpp"
#include "play.hpp"
#include "render/assets.hpp"
#include "render/channels.hpp"
#include "render/memo.hpp"
#include "render/road.hpp"
#include "render/swap_pairs.hpp"
#include "support/envelope.hpp"
#include "support/json.hpp"
#include "support/short_forms.hpp"
#include "support/text.hpp"

namespace tarnel::sim::network {
namespace {

using render::SwapPairs;

bool foldEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const auto lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (lx != ly) return false;
    }
    return true;
}

// The fields of an object payload, each the last value that selected it
// and had its type: a member selects the field it names exactly, else the
// first (in `names` order) it names without regard to ASCII case. The
// generated keys stay in ASCII.
struct Fields {
    std::map<std::string, json::Value> taken;

    Fields(const std::optional<json::Value>& payload, const std::vector<std::string>& names,
           const std::map<std::string, json::Kind>& kinds) {
        if (!payload || payload->kind != json::Kind::object) return;
        json::Members members(*payload);
        std::string_view key;
        json::Value value;
        while (members.next(key, value)) {
            const std::string k = json::testing::decodeString(key);
            std::string field;
            for (const std::string& n : names) {
                if (n == k) field = n;
            }
            for (const std::string& n : names) {
                if (field.empty() && foldEqual(n, k)) field = n;
            }
            if (field.empty() || value.kind == json::Kind::null) continue;
            const json::Kind want = kinds.at(field);
            if (value.kind != want) continue;
            if (want == json::Kind::number && !json::toInt64(value)) continue;
            taken[field] = value;
        }
    }
    std::string text(const std::string& name) const {
        const auto it = taken.find(name);
        return it == taken.end() ? "" : json::testing::decodeString(it->second.raw);
    }
    std::int64_t number(const std::string& name) const {
        const auto it = taken.find(name);
        return it == taken.end() ? 0 : *json::toInt64(it->second);
    }
    bool flag(const std::string& name) const {
        const auto it = taken.find(name);
        return it != taken.end() && it->second.raw == "true";
    }
};

std::string column(std::string_view text, std::size_t width) {
    return text::testing::padRight(text::sanitize(text), width);
}

std::string swapsBody(SwapPairs& pairs, const std::string& type, const std::optional<json::Value>& payload) {
    using json::Kind;
    const std::vector<std::string> names = {"tx_id",    "source_asset", "target_asset", "last_height", "count",
                                            "quantity", "deposit",      "in",           "out"};
    const std::map<std::string, Kind> kinds = {
        {"tx_id", Kind::string},       {"source_asset", Kind::string}, {"target_asset", Kind::string},
        {"last_height", Kind::number}, {"count", Kind::number},        {"quantity", Kind::number},
        {"deposit", Kind::string},     {"in", Kind::string},           {"out", Kind::string}};
    const Fields f(payload, names, kinds);
    const std::string txId = f.text("tx_id"), src = f.text("source_asset"), dst = f.text("target_asset");

    std::string pair;
    std::optional<std::string_view> remembered;
    if (src.empty() && !txId.empty()) remembered = pairs.get(txId);
    if (remembered && remembered->find(" -> ") != std::string_view::npos) {
        pair = column(*remembered, 20);
    } else {
        const std::string shown = text::sanitize(tarnel::render::testing::shortAsset(src) + " -> " +
                                                 tarnel::render::testing::shortAsset(dst));
        if (!src.empty() && !txId.empty()) pairs.set(txId, shown);
        pair = text::testing::padRight(shown, 20);
    }
    if (type == "snapshot") return "snapshot received";

    std::string body = text::sanitize(text::cutBytes(txId, 8)) + "  " + pair;
    if (type == "new")
        return body + "  deposit=" + text::sanitize(tarnel::render::testing::shortAmount(f.text("deposit")));
    if (type == "complete") {
        pairs.remove(txId);
        return body + "  done";
    }
    const std::string in = f.text("in"), out = f.text("out");
    if (!(in.empty() || in == "0") || !(out.empty() || out == "0"))
        body += "  in=" + column(tarnel::render::testing::shortAmount(in), 10) +
                " out=" + column(tarnel::render::testing::shortAmount(out), 10);
    const std::int64_t count = f.number("count"), quantity = f.number("quantity");
    std::int64_t percent = 0;
    if (quantity >= 1) {
        percent = static_cast<std::int64_t>(static_cast<std::uint64_t>(count) * 100u) / quantity;
        percent = std::min<std::int64_t>(percent, 100);
    }
    using text::testing::padLeft, text::testing::padRight;
    return body + "  " + padLeft(std::to_string(count), 3) + "/" + padRight(std::to_string(quantity), 3) + "  " +
           padLeft(std::to_string(percent), 3) + "%";
}

std::string poolsBody(const std::optional<json::Value>& payload) {
    using json::Kind;
    const Fields f(payload, {"asset", "balance_rune", "balance_asset", "status", "pool_apy"},
                   // clang-format off
                   {{"asset", Kind::string}, {"balance_rune", Kind::string}, {"balance_asset", Kind::string},
                    {"status", Kind::string}, {"pool_apy", Kind::string}});
    // clang-format on
    std::string body = column(render::cutAtDash(f.text("asset")), 14) + " R" +
                       column(tarnel::render::testing::shortAmount(f.text("balance_rune")), 14) + " A" +
                       column(tarnel::render::testing::shortAmount(f.text("balance_asset")), 14);
    if (f.text("status") != "Available") body += "  " + text::sanitize(f.text("status"));
    return body;
}

std::string inboundBody(const std::optional<json::Value>& payload) {
    using json::Kind;
    const Fields f(payload, {"chain", "halted", "gas_rate", "gas_rate_units", "address", "outbound_fee"},
                   // clang-format off
                   {{"chain", Kind::string}, {"halted", Kind::boolean}, {"gas_rate", Kind::string},
                    {"gas_rate_units", Kind::string}, {"address", Kind::string}, {"outbound_fee", Kind::boolean}});
    // clang-format on
    return column(f.text("chain"), 5) + "  " + (f.flag("halted") ? "HALTED" : "active") + "  G" +
           text::sanitize(f.text("gas_rate"));
}

std::string mimirBody(const std::string& bytes, const std::optional<json::Value>& payload) {
    if (bytes.empty() || !payload || (payload->kind != json::Kind::object && payload->kind != json::Kind::null))
        return text::sanitize(text::cutBytes(bytes, 100));
    std::string key, value;
    if (payload->kind == json::Kind::object) {
        json::Members members(*payload);
        std::string_view k;
        json::Value v;
        while (members.next(k, v)) {
            const std::string name = json::testing::decodeString(k);
            if (name == "key") key = text::trimByte(v.raw, '"');
            if (name == "value") value = text::trimByte(v.raw, '"');
        }
    }
    std::string s = std::string(text::cutBytes(key, 100));
    if (const std::size_t n = text::codePoints(key); n < 30) s += std::string(30 - n, ' ');
    s += " " + std::string(text::cutBytes(value, 100));
    return text::sanitize(text::cutBytes(s, 100));
}

std::string mempoolBody(const std::optional<json::Value>& payload) {
    const Fields f(payload, {"tx"}, {{"tx", json::Kind::string}});
    return render::decodeMemo(f.text("tx"), style::Profile::none);
}

std::string referenceLine(SwapPairs& pairs, const std::string& channel, const std::string& type,
                          const std::string& data) {
    // Trimmed of the white space around it, as the envelope gives the payload.
    const std::optional<json::Value> payload = json::parse(data);
    std::string body;
    if (channel == "swaps") {
        // A snapshot's pairs are kept by prefillSwapPairs, tested on its own,
        // which the test runs for both memories alike.
        body = swapsBody(pairs, type, payload);
    } else if (channel == "mempool") {
        body = mempoolBody(payload);
    } else if (type == "snapshot" && (channel == "pools" || channel == "inbound" || channel == "mimir")) {
        body = "snapshot received";
    } else if (channel == "pools") {
        body = poolsBody(payload);
    } else if (channel == "inbound") {
        body = inboundBody(payload);
    } else if (channel == "mimir") {
        body = mimirBody(data, payload);
    } else {
        body = text::sanitize(text::cutBytes(data, 80));
    }
    return "12:00:00 " + column(channel, 8) + " " + column(type == "new_tx" ? "new" : type, 9) + " " + body;
}

// Hostile variations of a payload: keys in other letter cases, strings with
// escapes, controls, DEL and UTF-8, values of other types, members missing,
// repeated or nested.
std::string vary(std::string data, std::mt19937& rng) {
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // clang-format off
    static const std::vector<std::string> strings = {
        R"("a\u0041\/b")", R"("x\u001b[31my")", "\"caf\xC3\xA9\"", R"("\u007f!")", "\"\x7f\"", R"("")",
        R"("0")", R"("12345678901234567890")", R"("ETH.USDC-0XABC")", R"("BTC~BTC")", "\"\xE2\x80\x8Bz\"",
        R"("\ud83d\ude00")", R"("a\tb")", R"("Available")", "\"" + std::string(40, 'q') + "\""};
    static const std::vector<std::string> others = {"null", "7", "-1", "9223372036854775807", "1.5", "true",
                                                    // clang-format on
                                                    "false", "{}", "[1]", R"({"a":"b"})"};
    for (int edits = 1 + static_cast<int>(pick(3)); edits > 0; --edits) {
        const auto parsed = json::parse(data);
        if (!parsed || parsed->kind != json::Kind::object) break;
        struct Spot {
            std::size_t key, value, valueSize;
        };
        std::vector<Spot> spots;
        json::Members members(*parsed);
        std::string_view key;
        json::Value value;
        while (members.next(key, value))
            spots.push_back({static_cast<std::size_t>(key.data() - data.data()),
                             static_cast<std::size_t>(value.raw.data() - data.data()), value.raw.size()});
        if (spots.empty()) break;
        const Spot s = spots[pick(spots.size())];
        const int kind = static_cast<int>(pick(10));
        if (kind < 5) {
            data.replace(s.value, s.valueSize, strings[pick(strings.size())]);
        } else if (kind < 8) {
            data.replace(s.value, s.valueSize, others[pick(others.size())]);
        } else if (kind == 8) {
            // The key in capitals.
            for (std::size_t i = s.key + 1; i < s.value && data[i] != '"'; ++i)
                data[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(data[i])));
        } else {
            // The member given again, last, with another value.
            const std::string member = data.substr(s.key, s.value - s.key) + strings[pick(strings.size())];
            data.insert(data.size() - 1, "," + member);
        }
    }
    return data;
}

TEST(LineReference, TheFormattersAgreeWithThePlainOnes) {
    const testing::Played played = testing::play(20261215, 6000);
    const auto now = std::chrono::sys_days{std::chrono::December / 15 / 2026} + std::chrono::hours(12);
    render::Road road;
    SwapPairs reference;
    std::mt19937 rng(1215);
    std::size_t compared = 0, varied = 0;
    for (const testing::Step& step : played.steps) {
        const auto e = tarnel::feed::testing::decodeEnvelope(step.envelope);
        ASSERT_TRUE(e.has_value()) << step.envelope;
        if (e->Type == "heartbeat") continue;
        for (int round = 0; round < 2; ++round) {
            std::string data = e->Data;
            if (round == 1) {
                if (rng() % 2 != 0 || e->Type == "snapshot") continue;
                data = vary(data, rng);
                ++varied;
            }
            json::Scanned payload;
            payload.scan(data);
            // The reference remembers a snapshot as the road does, first.
            if (e->Channel == "swaps" && e->Type == "snapshot") render::prefillSwapPairs(reference, payload);
            bool noisy = false;
            const std::string_view line = road.line(e->Channel, e->Type, payload, now, style::Profile::none, noisy);
            ASSERT_EQ(line, referenceLine(reference, e->Channel, e->Type, data)) << e->Channel << " " << data;
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000u);
    EXPECT_GT(varied, 1000u);
}

// The head of a line, laid out in place when both names are short printable
// ASCII, and piece by piece otherwise: names at, under and over the column
// widths, with controls, DEL and UTF-8, must come out alike.
TEST(LineReference, TheHeadAgreesForNamesOfEveryShape) {
    const auto now = std::chrono::sys_days{std::chrono::December / 15 / 2026} + std::chrono::hours(12);
    // clang-format off
    const std::vector<std::string> channels = {"swaps", "", "x", "abcdefg", "abcdefgh", "abcdefghi", "caf\xC3\xA9",
                                               "a\x1b[31mb", "a\x7f", "\xE2\x80\x8B", "mempool"};
    const std::vector<std::string> types = {"new_tx", "new", "", "abcdefgh", "abcdefghi", "abcdefghij",
                                            "new_tx_", "up\tdate", "\xC3\xA9t\xC3\xA9", "\x1b", "snapshot"};
    // clang-format on
    for (const std::string& channel : channels) {
        for (const std::string& type : types) {
            const std::string data = R"({"k":"v"})";
            json::Scanned payload;
            payload.scan(data);
            render::Road road;
            SwapPairs reference;
            bool noisy = false;
            const std::string_view line = road.line(channel, type, payload, now, style::Profile::none, noisy);
            EXPECT_EQ(line, referenceLine(reference, channel, type, data)) << channel << " / " << type;
        }
    }
    // An envelope without a channel or a type gives empty views whose data
    // is null; the sanitizer build checks nothing is copied from them.
    json::Scanned payload;
    payload.scan("{}");
    render::Road road;
    SwapPairs reference;
    bool noisy = false;
    const std::string_view line =
        road.line(std::string_view(), std::string_view(), payload, now, style::Profile::none, noisy);
    EXPECT_EQ(line, referenceLine(reference, "", "", "{}"));
}

}  // namespace
}  // namespace tarnel::sim::network
