#pragma once
// The channel formatters: one body per channel, built from the event type and
// the payload as the envelope's one pass scanned it (its bytes and the
// members of its top level), appended to the line being built. render picks
// the formatter by the channel name.
//
// Every text taken from a payload must pass through text::sanitize before it
// enters a body (cut first, then sanitize): the feed must never be able to
// drive the terminal. Only the program's own styles put ESC into a body.

#include <array>
#include <string>
#include <string_view>

#include "lib/json/scanned.hpp"
#include "lib/style/style.hpp"
#include "render/swap_pairs.hpp"

namespace tarnel::render {

// The body for a snapshot on mimir, pools, swaps and inbound.
void snapshotBody(std::string& out, style::Profile profile);

// The body of a channel without a formatter: the payload's first 80 bytes,
// scrubbed of controls, unstyled.
void fallbackBody(std::string& out, std::string_view data);

// The mimir keys whose events are noise.
inline constexpr std::array<std::string_view, 1> noisyMimirKeys = {"MAXRUNESUPPLY"};

// mimir, for every type but "snapshot". Sets `noisy` for the noisy keys.
void mimirBody(std::string& out, std::string_view type, const json::Scanned& data, bool& noisy);

// pools, for every type but "snapshot".
void poolsBody(std::string& out, std::string_view type, const json::Scanned& data, style::Profile profile);

// swaps, for every type, "snapshot" included: it reads and writes the pair
// memory. On "snapshot" it appends nothing, and render shows snapshotBody.
void swapsBody(std::string& out, SwapPairs& swapPairs, std::string_view type, const json::Scanned& data,
               style::Profile profile);

// inbound, for every type but "snapshot".
void inboundBody(std::string& out, std::string_view type, const json::Scanned& data, style::Profile profile);

// Fills the memory from the payload of a swaps "snapshot": a list of swaps
// with tx_id, source_asset and target_asset. A payload that is not such a
// list, down to one mistyped member, fills nothing.
void prefillSwapPairs(SwapPairs& swapPairs, const json::Scanned& data);

// mempool, for every type ("snapshot" too). Sets `noisy` for the noisy
// message types.
void mempoolBody(std::string& out, const json::Scanned& data, bool& noisy, style::Profile profile);

}  // namespace tarnel::render
