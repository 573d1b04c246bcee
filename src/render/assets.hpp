#pragma once
// Short forms of the feed's asset names and amounts.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel::render {

// "ETH.USDC-0X1234ABCD" → "USDC", "ETH~USDC-0X..." → "ETH~USDC", "" → "?".
std::string shortAsset(std::string_view asset);
// The same, appended to `out`.
void appendShortAsset(std::string& out, std::string_view asset);

// A decimal integer with 8 implied decimal places, by length alone:
// "" and "0" → "0", "5" → "0.00000005", "123456789" → "1.23" (truncated).
std::string shortAmount(std::string_view amount);
// The same, appended to `out`.
void appendShortAmount(std::string& out, std::string_view amount);
// The same, written to `room` of `size` bytes: how many it wrote, or 0 when
// the short form does not fit.
std::size_t shortAmountTo(char* room, std::size_t size, std::string_view amount);

// Cut before the first "-" unless the text begins with it.
std::string_view cutAtDash(std::string_view s);

}  // namespace tarnel::render
