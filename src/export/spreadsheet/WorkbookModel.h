#pragma once

#include "export/spreadsheet/ExcelConstants.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// What the spreadsheet server keeps of a workbook between the calls that build it.
namespace quorvant::spreadsheet {

inline constexpr std::int32_t kAutomaticColor = -1;
inline constexpr std::int32_t kNoFill = 0;
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// Everything a cell can be given besides its value. A new workbook's cells are Calibri 11.
struct CellFormat {
    std::string fontName = "Calibri";
    int fontSize = 11; // points
    bool bold = false;
    std::int32_t fontColor = kAutomaticColor; // 0xRRGGBB
    std::int32_t fillColorIndex = kNoFill; // index into the default palette, solid fill
    LineStyle border = LineStyle::None; // the same line on all four sides
    HAlign alignment = HAlign::General;
    std::string numberFormat = "General";

    bool operator==(const CellFormat&) const = default;
};

struct CellFormatHash {
    std::size_t operator()(const CellFormat& format) const;
};

// Each distinct format once: a sheet of many thousand cells uses a handful of them.
class FormatTable {
public:
    static constexpr std::uint32_t kDefault = 0;

    FormatTable();
    std::uint32_t intern(const CellFormat& format);
    const CellFormat& operator[](std::uint32_t id) const { return formats_[id]; }
    std::size_t size() const { return formats_.size(); }

private:
    std::vector<CellFormat> formats_;
    std::unordered_map<CellFormat, std::uint32_t, CellFormatHash> ids_;
};

using CellValue = std::variant<std::monostate, std::string, double, bool>;

struct Cell {
    CellValue value;
    std::uint32_t format = FormatTable::kDefault;
};

struct SheetRow {
    std::vector<Cell> cells; // column 1 first, as far as the last cell touched
    std::optional<double> height; // points; the default height when not set
};

struct Sheet {
    std::vector<SheetRow> rows; // row 1 first, as far as the last row touched
    std::map<int, double> columnWidths; // column -> width in characters
    bool showGridlines = true;

    // Row and column from 1, within the sheet's limits (the caller checks them).
    Cell& cell(int row, int col);
    SheetRow& row(int row);
};

struct Workbook {
    std::vector<Sheet> sheets = std::vector<Sheet>(1);
    FormatTable formats;
    QString fileName; // where it was saved last; empty until then
};

// The number that a text becomes in a cell of number format "0": digits only, no leading
// zero (a lone "0" counts) and at most 15 digits, so that the value is exact. Any other
// text stays text.
std::optional<double> wholeNumber(std::string_view text);

} // namespace quorvant::spreadsheet
