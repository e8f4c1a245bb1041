/*
 * Grows the sheet as cells are touched and decides which texts count as numbers.
 */
#include "export/spreadsheet/WorkbookModel.h"

namespace quorvant::spreadsheet {

SheetRow& Sheet::row(int row)
{
    // Growing may move the elements, so a returned reference holds only until a later row is
    // touched.
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= rows.size())
        rows.resize(index + 1);
    return rows[index];
}

Cell& Sheet::cell(int row, int col)
{
    auto& cells = this->row(row).cells;
    const auto index = static_cast<std::size_t>(col - 1);
    if (index >= cells.size())
        cells.resize(index + 1);
    return cells[index];
}

std::optional<double> wholeNumber(std::string_view text)
{
    // Fifteen digits stay below 2^53, so each step of the sum is exact in a double.
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    if (text.size() > 1 && text.front() == '0')
        return std::nullopt;
    double value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace quorvant::spreadsheet
