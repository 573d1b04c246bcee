/*
 * Keeps the swaps in flight in a vector and turns each call into one JSON envelope between
 * beginEnvelope and endEnvelope. next either gives birth to a swap or picks one at random,
 * advances it or completes it, and removes a completed swap by moving the last one into its slot.
 * snapshot writes the whole book as one array. Every random choice is drawn from the caller's Rng,
 * so the order of calls and the seed fix the output.
 */
#include "tarnel-sim/network/swaps.hpp"

#include <string_view>

#include "tarnel-sim/network/append.hpp"
#include "tarnel-sim/network/catalogue.hpp"

namespace tarnel::sim::network {

using namespace std::string_view_literals;

namespace {

// Births come with this chance at an empty book and half of it when the
// book holds `settle` swaps; a swap takes about four and a half further
// events, so the book settles near a couple of dozen.
constexpr double birthChance = 0.4;
// With 20 swaps in the book the birth chance is 0.4 × 20 / 40 = 0.2.
constexpr double settle = 20;

// Chance that an update carries the asset names.
constexpr double progressWithAssets = 0.15;
// Chance that a completion carries the asset names.
constexpr double completeWithAssets = 0.3;
// Chance that a new swap uses trade names for both sides.
constexpr double tradeSwaps = 0.08;

std::string_view assetName(std::size_t asset, bool trade) {
    return trade && asset != runeAsset ? assets[asset].tradeName : assets[asset].name;
}

}  // namespace

// The part of the deposit taken in so far, worked out in doubles and truncated. A deposit of 1000
// at count 3 of quantity 4 gives 750. born never sets quantity below 1.
std::uint64_t SwapBook::Swap::in() const {
    return static_cast<std::uint64_t>(static_cast<double>(deposit) * static_cast<double>(count) /
                                      static_cast<double>(quantity));
}

// The in amount converted at the swap's rate and truncated.
std::uint64_t SwapBook::Swap::out() const { return static_cast<std::uint64_t>(static_cast<double>(in()) * rate); }

SwapBook::Swap SwapBook::born(Rng& rng) {
    Swap s{};
    const char* const digits = upperHex.data();
    // Each 64-bit draw fills 16 characters of the id, one per 4 bits, so 4 draws fill the 64
    // characters.
    for (std::size_t i = 0; i < sizeof s.id; i += 16) {
        std::uint64_t draw = rng.next();
        for (std::size_t k = 0; k < 16; ++k, draw >>= 4) s.id[i + k] = digits[draw & 15];
    }
    s.source = static_cast<std::uint8_t>(pickAsset(rng, assets.size()));
    s.target = static_cast<std::uint8_t>(pickAsset(rng, s.source));
    s.trade = rng.chance(tradeSwaps);
    // Most swaps are small; the big ones mostly stream.
    const double usd = rng.logUniform(15, 250'000);
    const bool streaming = rng.chance(usd > 10'000 ? 0.6 : 0.1);
    s.quantity = streaming ? rng.between(2, 20) : 1;
    s.count = 0;
    // Scaled to 8 decimals of the source asset: $100 at a price of 50 is 2 units, stored as
    // 200000000.
    s.deposit = static_cast<std::uint64_t>(usd / assets[s.source].usd * 1e8);
    // The cross price, less a fee between 0.05% and 1.2%.
    s.rate = assets[s.source].usd / assets[s.target].usd * (1 - rng.uniform(0.0005, 0.012));
    return s;
}

SwapBook::SwapBook(Rng& rng) {
    swaps_.reserve(maxInFlight);
    for (auto n = rng.between(8, 12); n > 0; --n) {
        Swap s = born(rng);
        // A swap can start with count equal to quantity, so its first pick completes it.
        s.count = rng.between(0, s.quantity);
        swaps_.push_back(s);
    }
}

void SwapBook::appendAssets(std::string& out, const Swap& swap) {
    out += R"(,"source_asset":")"sv;
    out += assetName(swap.source, swap.trade);
    out += R"(","target_asset":")"sv;
    out += assetName(swap.target, swap.trade);
    out += '"';
}

void SwapBook::next(std::string& out, Rng& rng, std::int64_t height) {
    const std::size_t n = swaps_.size();
    // An empty book always gives birth; a book at maxInFlight never does.
    const bool birth = n == 0 || (n < maxInFlight && rng.chance(birthChance * settle / (settle + n)));
    std::size_t at = n;
    if (birth) {
        swaps_.push_back(born(rng));
    } else {
        at = rng.below(n);
    }
    Swap& s = birth ? swaps_.back() : swaps_[at];
    // Completion needs a pick after the count has reached quantity. A quantity-1 swap goes new
    // (count 0), then update (count 1), then complete.
    const bool done = !birth && s.count >= s.quantity;
    if (!birth && !done) ++s.count;

    beginEnvelope(out, swapsChannel, birth ? "new"sv : done ? "complete"sv : "update"sv);
    out += R"({"tx_id":")"sv;
    out.append(s.id, sizeof s.id);
    out += '"';
    if (birth || rng.chance(done ? completeWithAssets : progressWithAssets)) appendAssets(out, s);
    out += R"(,"last_height":)"sv;
    appendInt(out, height);
    // A completion carries no progress fields.
    if (!done) {
        out += R"(,"count":)"sv;
        appendInt(out, s.count);
        out += R"(,"quantity":)"sv;
        appendInt(out, s.quantity);
        if (birth) {
            out += R"(,"deposit":")"sv;
            appendUint(out, s.deposit);
        } else {
            out += R"(,"in":")"sv;
            appendUint(out, s.in());
            out += R"(","out":")"sv;
            appendUint(out, s.out());
        }
        // Closes the quoted amount opened by "deposit" or "out".
        out += '"';
    }
    out += '}';
    endEnvelope(out);

    // The swap is removed only after it has been written, because s refers into the vector. Moving
    // the last swap into its slot changes the order of the book. When at is already the last, the
    // self-copy is harmless.
    if (done) {
        swaps_[at] = swaps_.back();
        swaps_.pop_back();
    }
}

void SwapBook::snapshot(std::string& out, std::int64_t height) const {
    beginEnvelope(out, swapsChannel, "snapshot"sv);
    out += '[';
    for (const Swap& s : swaps_) {
        // A comma goes before every object except the first, which is known by the '[' just
        // written.
        if (out.back() != '[') out += ',';
        out += R"({"tx_id":")"sv;
        out.append(s.id, sizeof s.id);
        out += '"';
        appendAssets(out, s);
        out += R"(,"last_height":)"sv;
        appendInt(out, height);
        out += R"(,"count":)"sv;
        appendInt(out, s.count);
        out += R"(,"quantity":)"sv;
        appendInt(out, s.quantity);
        out += R"(,"deposit":")"sv;
        appendUint(out, s.deposit);
        out += R"(","in":")"sv;
        appendUint(out, s.in());
        out += R"(","out":")"sv;
        appendUint(out, s.out());
        out += R"("})"sv;
    }
    out += ']';
    endEnvelope(out);
}

}  // namespace tarnel::sim::network
