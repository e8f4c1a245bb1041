/*
 * Lays out a results table in a GridStore and fills it row by row, relying on the last row being
 * kept free for the next append.
 */
#include "table/TableLayout.h"

#include <array>

namespace quorvant {
namespace {

// One entry per column is needed: a missing one would be null, from which setCell's string cannot
// be built.
constexpr std::array<const char*, kTableColumns> kHeader = {
    "\xC8\xEC\xFF",
    "E-mail1",
    "E-mail2",
    "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31",
    "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32",
};

void setCells(GridStore& grid, int row, int first, int count, std::span<const std::string> texts)
{
    for (std::size_t i = 0; i < texts.size() && i < std::size_t(count); ++i)
        grid.setCell(first + int(i), row, texts[i]);
}

} // namespace

const char* headerText(int col)
{
    return (col >= 0 && col < kTableColumns) ? kHeader[static_cast<std::size_t>(col)] : "";
}

void resetTable(GridStore& grid)
{
    grid.setRowCount(2);
    grid.setFixedRows(1);
    grid.setColCount(kTableColumns);
    grid.setFixedCols(0);
    for (int c = 0; c < kTableColumns; ++c)
        grid.setCell(c, 0, headerText(c));
    for (int c = 0; c < kTableColumns; ++c)
        grid.setColWidth(c, kTableColWidth);
}

void appendResultsRow(GridStore& grid, std::string name, std::span<const std::string> emails,
    std::span<const std::string> phones)
{
    grid.appendRow();
    // From 2 rows the append makes 3, so the current row is 1 and row 2 trails; e-mails go to
    // columns 1 and 2, phones to 3 and 4.
    const int row = grid.currentRow();
    grid.setCell(0, row, std::move(name));
    setCells(grid, row, 1, 2, emails);
    setCells(grid, row, 3, 2, phones);
}

} // namespace quorvant
