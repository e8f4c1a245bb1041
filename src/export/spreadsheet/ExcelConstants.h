#pragma once

#include <cstdint>
#include <optional>

// The values that the spreadsheet object model takes for colours, alignment and borders,
// with what each one means in the workbook the server keeps.
namespace quorvant::spreadsheet {

enum class HAlign : std::uint8_t {
    General,
    Left,
    Center,
    Right,
    Fill,
    Justify,
    CenterAcrossSelection,
    Distributed
};
enum class LineStyle : std::uint8_t {
    None,
    Continuous,
    Dash,
    Dot,
    DashDot,
    DashDotDot,
    Double,
    SlantDashDot
};

// A fill colour index of the default 56-colour palette (1 black ... 48 40 % grey ... 56) as
// 0xRRGGBB; nothing for any other index.
std::optional<std::int32_t> paletteColor(std::int32_t colorIndex);

// The "no fill" indexes: xlColorIndexNone (-4142) and xlColorIndexAutomatic (-4105).
bool isNoFillIndex(std::int32_t colorIndex);

// An object-model colour is 0xBBGGRR; the file wants 0xRRGGBB. Nothing outside 0 .. 0xFFFFFF.
std::optional<std::int32_t> rgbFromBgr(std::int32_t bgr);

// XlHAlign: the documented constants (xlHAlignCenter = -4108 ...) and the older alignment
// codes 1 to 7 that the object model still accepts (3 = centre); nothing for others.
std::optional<HAlign> horizontalAlignment(std::int32_t value);

// XlLineStyle (xlContinuous = 1 ... xlLineStyleNone = -4142); nothing for others.
std::optional<LineStyle> lineStyle(std::int32_t value);

} // namespace quorvant::spreadsheet
