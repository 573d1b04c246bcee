#pragma once
// Short forms of the feed's asset names and amounts.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::render {

// The short asset name, appended to `out`: "ETH.USDC-0X1234ABCD" → "USDC",
// "ETH~USDC-0X..." → "ETH~USDC", "" → "?".
void shortAsset(std::string& out, std::string_view asset);

// The short form of a decimal integer with 8 implied decimal places, by
// length alone, appended to `out`: "" and "0" → "0", "5" → "0.00000005",
// "123456789" → "1.23" (truncated).
void shortAmount(std::string& out, std::string_view amount);
// The same, written to `room` of `size` bytes, for a column laid out in
// place: how many it wrote, or 0 when the short form does not fit.
std::size_t shortAmountTo(char* room, std::size_t size, std::string_view amount);

// Cut before the first "-" unless the text begins with it.
std::string_view cutAtDash(std::string_view s);

}  // namespace tarnel::render
