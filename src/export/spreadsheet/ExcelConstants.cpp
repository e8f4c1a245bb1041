/*
 * Translates the numbers of the object model into the server's own enums and 0xRRGGBB colours, by
 * fixed tables and bit shifts. An unknown number gives an empty optional instead of an exception,
 * so the caller decides how to refuse it.
 */
#include "export/spreadsheet/ExcelConstants.h"

#include <array>
#include <utility>

namespace quorvant::spreadsheet {
namespace {

// The default palette of the object model, by colour index 1 to 56.
constexpr std::array<std::int32_t, 56> kPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, // 1-8
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, // 9-16
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, // 17-24
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, // 25-32
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, // 33-40
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, // 41-48
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333, // 49-56
};

// Two numbers may share a meaning, as -4131 and 2 do for Left. The count in the type must match
// the rows: one too many would add a pair of zeros, and 0 would then be accepted as General.
constexpr std::array<std::pair<std::int32_t, HAlign>, 12> kAlignments = { {
    { 1, HAlign::General },
    { -4131, HAlign::Left },
    { 2, HAlign::Left },
    { -4108, HAlign::Center },
    { 3, HAlign::Center },
    { -4152, HAlign::Right },
    { 4, HAlign::Right },
    { 5, HAlign::Fill },
    { -4130, HAlign::Justify },
    { 6, HAlign::Justify },
    { 7, HAlign::CenterAcrossSelection },
    { -4117, HAlign::Distributed },
} };

constexpr std::array<std::pair<std::int32_t, LineStyle>, 8> kLineStyles = { {
    { 1, LineStyle::Continuous },
    { -4115, LineStyle::Dash },
    { -4118, LineStyle::Dot },
    { 4, LineStyle::DashDot },
    { 5, LineStyle::DashDotDot },
    { -4119, LineStyle::Double },
    { 13, LineStyle::SlantDashDot },
    { -4142, LineStyle::None },
} };

// Scans from the front and returns the first match, so a key entered twice would give its first
// meaning.
template <typename T, std::size_t N>
std::optional<T> lookUp(const std::array<std::pair<std::int32_t, T>, N>& table, std::int32_t value)
{
    for (const auto& [key, meaning] : table) {
        if (key == value)
            return meaning;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int32_t> paletteColor(std::int32_t colorIndex)
{
    // Checked before the cast below, where an index of 0 would wrap round to a huge position.
    if (colorIndex < 1 || colorIndex > static_cast<std::int32_t>(kPalette.size()))
        return std::nullopt;
    // Index 48 reads element 47, which is 0x969696.
    return kPalette[static_cast<std::size_t>(colorIndex - 1)];
}

bool isNoFillIndex(std::int32_t colorIndex)
{
    return colorIndex == -4142 || colorIndex == -4105;
}

std::optional<std::int32_t> rgbFromBgr(std::int32_t bgr)
{
    if (bgr < 0 || bgr > 0xFFFFFF)
        return std::nullopt;
    // Red sits in the lowest byte of the input and goes to the highest of the result: 0x0080FF
    // splits into red 0xFF, green 0x80 and blue 0x00, and comes back as 0xFF8000.
    const std::int32_t red = bgr & 0xFF;
    const std::int32_t green = (bgr >> 8) & 0xFF;
    const std::int32_t blue = (bgr >> 16) & 0xFF;
    return (red << 16) | (green << 8) | blue;
}

std::optional<HAlign> horizontalAlignment(std::int32_t value)
{
    return lookUp(kAlignments, value);
}

std::optional<LineStyle> lineStyle(std::int32_t value)
{
    return lookUp(kLineStyles, value);
}

} // namespace quorvant::spreadsheet
