// Events rendered per second, per channel and colour profile.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/style/style.hpp"
#include "lib/text/base64.hpp"
#include "render/road.hpp"

namespace {

using tarnel::style::Profile;

struct Sample {
    std::string_view channel, type, data;
};

// Payloads shaped like the feed's own.
// clang-format off
constexpr Sample samples[] = {
    {"swaps", "update",
     R"({"tx_id":"9F3A1C2B7D5E4F60A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718","source_asset":"BTC.BTC",)"
     R"("target_asset":"ETH.USDC-0X1234ABCD","last_height":19876543,"count":3,"quantity":10,)"
     R"("deposit":"50000000","in":"150000000","out":"0"})"},
    {"pools", "update",
     R"({"asset":"BTC.BTC","balance_rune":"123456789000","balance_asset":"250000000","status":"Available",)"
     R"("pool_apy":"0.0123"})"},
    {"inbound", "update",
     R"({"chain":"BTC","halted":false,"gas_rate":"12","gas_rate_units":"satsperbyte",)"
     R"("address":"bc1qxyz0123456789","outbound_fee":true})"},
    {"mempool", "new_tx",
     R"({"tx":"CkYKRAoOL3R5cGVzLk1zZ0RlcG9zaXQSMgoaPTpFVEguRVRIOjB4YWJjMTIzOjAvMS8wEhR0aG9yMWFiY2RlZmdoaWprbG1ub3A="})"},
    {"mimir", "set", R"({"key":"HALTCHAINGLOBAL","value":0})"},
    {"blocks", "new", R"({"height":19876543,"hash":"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"})"},
};
// clang-format on

void BM_Render(benchmark::State& state) {
    const Sample& sample = samples[state.range(0)];
    const auto profile = static_cast<Profile>(state.range(1));
    tarnel::render::Road road;
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        const auto& payload = road.scan(sample.data);
        auto r = road.render(sample.channel, sample.type, std::string(sample.data), payload, now, profile);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(sample.channel) + (profile == Profile::none ? " plain" : " 256"));
}
BENCHMARK(BM_Render)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {int(Profile::none), int(Profile::ansi256)}});

// The swap pair memory at its cap, turning over as a busy feed turns it:
// each step writes a new swap (the oldest write leaves), looks up one in
// flight, and every fourth removes one that completed. Ids of 64 hex
// characters, as the feed's; the peer is a swaps line rendered (above).
void BM_SwapPairsAtTheCap(benchmark::State& state) {
    constexpr std::size_t cap = tarnel::render::SwapPairs::defaultCapacity;
    std::vector<std::string> ids(4 * cap);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        char id[65];
        std::snprintf(id, sizeof id, "%016zX%048zX", i * 0x9E3779B97F4A7C15u, i);
        ids[i] = id;
    }
    tarnel::render::SwapPairs pairs;
    std::size_t next = 0;
    for (; next < cap; ++next) pairs.set(ids[next], "BTC -> USDC");
    for (auto _ : state) {
        const std::size_t at = next % ids.size();
        pairs.set(ids[at], "BTC -> USDC");
        benchmark::DoNotOptimize(pairs.get(ids[(at + ids.size() - cap / 2) % ids.size()]));
        if (next % 4 == 0) pairs.remove(ids[(at + ids.size() - cap / 4) % ids.size()]);
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwapPairsAtTheCap);

// The piece every column goes through: one short line into a buffer.
void BM_StyleLine(benchmark::State& state) {
    const auto style = tarnel::style::Style().bold().foreground("243");
    std::string out;
    out.reserve(64);
    for (auto _ : state) {
        out.clear();
        style.renderTo(out, "12:00:00", Profile::ansi256);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StyleLine);

// A pending transaction whose memo holds a JSON object of N members, as a
// hostile feed can send one (about 100,000 fit in a message), at the top or
// inside the first member, whose members are all listed: the cost per member
// must stay flat as N grows.
void BM_MemoManyMembers(benchmark::State& state) {
    const auto members = state.range(0);
    const bool nested = state.range(1) != 0;
    std::string memo = nested ? "\x0a\x0b/types.MsgSwap\x12{\"swap\":{" : "\x0a\x0b/types.MsgSwap\x12{";
    for (std::int64_t i = 0; i < members; ++i) {
        if (i > 0) memo += ',';
        memo += "\"k" + std::to_string(i) + "\":0";
    }
    memo += nested ? "}}" : "}";
    std::string payload = R"({"tx":")";
    tarnel::text::base64EncodeTo(payload, memo);
    payload += R"("})";
    tarnel::render::Road road;
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        const auto& scanned = road.scan(payload);
        auto r = road.render("mempool", "new_tx", std::string(payload), scanned, now, Profile::none);
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::to_string(payload.size()) + " bytes");
}
BENCHMARK(BM_MemoManyMembers)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"members", "nested"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
