#include "feed_sample.hpp"

#include <cstdint>
#include <random>

#include "lib/text/base64.hpp"

namespace tarnel::bench {

namespace {

const char* const assets[] = {"BTC.BTC", "ETH.ETH", "ETH.USDC-0XA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48",
                              "GAIA.ATOM", "AVAX.AVAX", "BSC.BNB", "DOGE.DOGE", "LTC.LTC", "BCH.BCH",
                              "ETH.USDT-0XDAC17F958D2EE523A2206206994597C13D831EC7", "THOR.RUNE"};
const char* const chains[] = {"BTC", "ETH", "GAIA", "AVAX", "BSC", "DOGE", "LTC", "BCH"};

std::string hex(std::mt19937_64& rng, int n) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) s += digits[rng() % 16];
    return s;
}

std::string digits(std::mt19937_64& rng, int n) {
    std::string s(1, static_cast<char>('1' + rng() % 9));
    for (int i = 1; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
}

std::string envelope(const char* channel, const char* type, const std::string& data) {
    return std::string(R"({"channel":")") + channel + R"(","type":")" + type + R"(","data":)" + data + "}";
}

// A pending transaction in its wire encoding, roughly: type URL, signer, memo,
// coins, public key and signature bytes.
std::string mempoolTx(std::mt19937_64& rng) {
    static const char* const types[] = {"/types.MsgDeposit", "/cosmos.bank.v1beta1.MsgSend",
                                        "/types.MsgObservedTxIn", "/types.MsgNetworkFee"};
    const std::string type = types[rng() % 4];
    std::string tx;
    tx += "\x0a\x9c\x02\x0a";
    tx += static_cast<char>(type.size());
    tx += type;
    tx += "\x12\x2b";
    tx += "thor1" + hex(rng, 38);
    tx += "\x1a\x04rune\x12\x09";
    tx += digits(rng, 9);
    tx += "\x22";
    const std::string memo = "=:ETH.ETH:0x" + hex(rng, 40) + ":0/1/0";
    tx += static_cast<char>(memo.size());
    tx += memo;
    tx += "\x12\x58\x0a\x50\x0a\x46\x0a\x1f/cosmos.crypto.secp256k1.PubKey\x12\x23\x0a\x21";
    for (int i = 0; i < 33; ++i) tx += static_cast<char>(rng() % 256);
    tx += "\x1a\x40";
    for (int i = 0; i < 64; ++i) tx += static_cast<char>(rng() % 256);
    return text::base64Encode(tx);
}

}  // namespace

std::vector<std::string> sampleEvents(std::size_t count) {
    std::mt19937_64 rng(20261215);
    std::vector<std::string> events;
    events.reserve(count);
    std::vector<std::string> inFlight;
    std::int64_t height = 19000000;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned pick = static_cast<unsigned>(rng() % 100);
        const auto asset = [&] { return assets[rng() % std::size(assets)]; };
        if (pick < 35) {
            // Swaps: new, progress without assets, complete.
            ++height;
            if (inFlight.empty() || rng() % 4 == 0) {
                const std::string id = hex(rng, 64);
                inFlight.push_back(id);
                events.push_back(envelope("swaps", "new",
                    R"({"tx_id":")" + id + R"(","source_asset":")" + asset() + R"(","target_asset":")" + asset() +
                    R"(","last_height":)" + std::to_string(height) + R"(,"count":0,"quantity":10,"deposit":")" +
                    digits(rng, 10) + R"("})"));
            } else if (rng() % 5 == 0) {
                const std::string id = inFlight.back();
                inFlight.pop_back();
                events.push_back(envelope("swaps", "complete",
                    R"({"tx_id":")" + id + R"(","last_height":)" + std::to_string(height) + "}"));
            } else {
                const std::string& id = inFlight[rng() % inFlight.size()];
                events.push_back(envelope("swaps", "progress",
                    R"({"tx_id":")" + id + R"(","last_height":)" + std::to_string(height) + R"(,"count":)" +
                    std::to_string(rng() % 10) + R"(,"quantity":10,"in":")" + digits(rng, 9) +
                    R"(","out":")" + digits(rng, 11) + R"("})"));
            }
        } else if (pick < 65) {
            events.push_back(envelope("mempool", "new_tx", R"({"tx":")" + mempoolTx(rng) + R"("})"));
        } else if (pick < 80) {
            events.push_back(envelope("pools", "update",
                R"({"asset":")" + std::string(asset()) + R"(","balance_rune":")" + digits(rng, 14) +
                R"(","balance_asset":")" + digits(rng, 12) + R"(","status":")" +
                (rng() % 10 ? "Available" : "Staged") + R"(","pool_apy":"0.0712"})"));
        } else if (pick < 90) {
            events.push_back(envelope("inbound", "update",
                R"({"chain":")" + std::string(chains[rng() % std::size(chains)]) + R"(","halted":)" +
                (rng() % 20 ? "false" : "true") + R"(,"gas_rate":")" + std::to_string(rng() % 500) +
                R"(","gas_rate_units":"satsperbyte","address":"bc1q)" + hex(rng, 38) +
                R"(","outbound_fee":true})"));
        } else if (pick < 97) {
            static const char* const keys[] = {"MAXRUNESUPPLY", "HALTTRADING", "MINIMUMBONDINRUNE", "NUMBEROFNEWNODESPERCHURN"};
            events.push_back(envelope("mimir", "set",
                R"({"key":")" + std::string(keys[rng() % 4]) + R"(","value":)" + std::to_string(rng() % 100000) + "}"));
        } else {
            events.push_back(envelope("pools", "heartbeat", "null"));
        }
    }
    return events;
}

}  // namespace tarnel::bench
