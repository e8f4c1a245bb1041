#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the spreadsheet server keeps of a workbook between the calls that build it.
namespace quorvant::spreadsheet {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kColumns = 6; // the sheet's columns A to F: all that the export lays out

// What a cell is given besides its value, one bit a setting. A new workbook's cells are
// already Calibri 11, so setting those leaves a cell as it was.
enum CellStyle : std::uint8_t {
    kBold = 1 << 0,
    kWhiteText = 1 << 1,
    kBlackFill = 1 << 2,
    kGreyFill = 1 << 3, // 40 % grey of the default palette
    kFramed = 1 << 4, // a thin line on all four sides
    kCentred = 1 << 5,
    kWholeNumber = 1 << 6, // number format "0"
};

using CellValue = std::variant<std::monostate, std::string, double>;

struct Cell {
    CellValue value;
    std::uint8_t style = 0;
};

struct SheetRow {
    std::vector<Cell> cells; // column 1 first, as far as the last cell touched
    std::optional<int> height; // points; the default height when not set
};

struct Sheet {
    std::vector<SheetRow> rows; // row 1 first, as far as the last row touched
    std::map<int, int> columnWidths; // column -> width in characters
    bool showGridlines = true;

    // Row and column from 1, within the sheet's limits (the caller checks them).
    Cell& cell(int row, int col);
    SheetRow& row(int row);
};

struct Workbook {
    Sheet sheet;
};

// The number that a text becomes in a cell of number format "0": digits only, no leading
// zero (a lone "0" counts) and at most 15 digits, so that the value is exact. Any other
// text stays text.
std::optional<double> wholeNumber(std::string_view text);

} // namespace quorvant::spreadsheet
