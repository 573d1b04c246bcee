/*
 * Defines the shared line styles and the channel colours, both built from one table of five
 * channels: a map from name to palette index for lookups by string, and constant styles matched to
 * the table by position, with palette 245 for any channel the table lacks.
 */
#include "render/styles.hpp"

#include <array>
#include <utility>

namespace tarnel::render {

namespace {

constexpr std::string_view otherChannelColor = "245";
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> channelColorTable{{
    {"swaps", "110"},
    {"pools", "151"},
    {"inbound", "186"},
    {"mempool", "174"},
    {"mimir", "146"},
}};

}  // namespace

// Constant-initialised: usable from any other static initialiser.
constinit const style::Style dimStyle = style::Style().foreground("243");
constinit const style::Style boldStyle = style::Style().bold();
constinit const style::Style goodStyle = style::Style().foreground("151");
constinit const style::Style badStyle = style::Style().foreground("174");
constinit const style::Style warnStyle = style::Style().foreground("186");

const std::map<std::string, std::string, std::less<>> channelColors = [] {
    std::map<std::string, std::string, std::less<>> colors;
    for (const auto& [channel, color] : channelColorTable) colors.emplace(channel, color);
    return colors;
}();

namespace {

// Built at compile time, entry i matching table row i, so channelStyle can return a reference
// without depending on the order of static initialisation.
constexpr std::array<style::Style, channelColorTable.size()> channelStyles = [] {
    std::array<style::Style, channelColorTable.size()> styles{};
    for (std::size_t i = 0; i < channelColorTable.size(); ++i) styles[i].foreground(channelColorTable[i].second);
    return styles;
}();
constexpr style::Style otherChannelStyle = style::Style().foreground(otherChannelColor);

}  // namespace

// A linear scan over five names; the reference returned is to a constant that lasts for the whole
// program.
const style::Style& channelStyle(std::string_view channel) {
    for (std::size_t i = 0; i < channelColorTable.size(); ++i) {
        if (channelColorTable[i].first == channel) return channelStyles[i];
    }
    return otherChannelStyle;
}

}  // namespace tarnel::render
