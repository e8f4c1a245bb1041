/*
 * Keeps a string grid's counts, texts and column widths and reports changes to at most one
 * listener. A change of row, column or fixed counts is announced before and after the members are
 * altered, so the listener can still read the old grid at the first event. A row takes no cell
 * storage until a non-empty text is written to it.
 */
#include "table/GridStore.h"

#include "common/Error.h"

#include <algorithm>
#include <utility>

namespace quorvant {
namespace {
// cell returns a reference, so its empty answer needs an object that outlives the call.
const std::string kEmpty;
}

GridStore::GridStore(int rowCount, int colCount, int fixedRows, int fixedCols)
{
    // Counts go first, because setFixed checks the fixed counts against them.
    setColCount(colCount);
    setRowCount(rowCount);
    setFixedRows(fixedRows);
    setFixedCols(fixedCols);
}

void GridStore::setRowCount(int count)
{
    count = std::max(count, 1);
    if (count == rowCount_)
        return;
    // With 2 rows, 1 of them fixed, a count of 1 leaves 0 fixed: at least one row stays unfixed.
    if (count <= fixedRows_) {
        // Lowering the fixed rows changes what the view shows as header: a full relayout.
        tell(&GridListener::layoutAboutToChange);
        fixedRows_ = count - 1;
        rowCount_ = count;
        rows_.resize(static_cast<std::size_t>(count));
        tell(&GridListener::layoutChanged);
        return;
    }
    const int old = rowCount_;
    // From 5 rows, a count of 7 announces 5 to 6 as inserted; a count of 3 announces 3 to 4 as
    // removed.
    if (count > old)
        tell(&GridListener::rowsAboutToBeInserted, old, count - 1);
    else
        tell(&GridListener::rowsAboutToBeRemoved, count, old - 1);
    rowCount_ = count;
    rows_.resize(static_cast<std::size_t>(count));
    if (count > old)
        tell(&GridListener::rowsInserted);
    else
        tell(&GridListener::rowsRemoved);
}

void GridStore::setColCount(int count)
{
    count = std::max(count, 1);
    if (count == colCount_)
        return;
    tell(&GridListener::layoutAboutToChange);
    if (count <= fixedCols_)
        fixedCols_ = count - 1;
    colCount_ = count;
    colWidths_.resize(static_cast<std::size_t>(count), kDefaultColWidth);
    // Shorter rows are left alone, since cell reads past their end as empty.
    for (auto& row : rows_)
        if (row.size() > static_cast<std::size_t>(count))
            row.resize(static_cast<std::size_t>(count));
    tell(&GridListener::layoutChanged);
}

void GridStore::setFixed(int& fixed, int count, int limit, const char* what)
{
    // Checked before the first event, so a throw leaves no listener waiting for layoutChanged.
    if (count < 0 || count >= limit)
        throw Error(std::string("Fixed ") + what + " count must be less than " + what + " count");
    if (count == fixed)
        return;
    tell(&GridListener::layoutAboutToChange);
    fixed = count;
    tell(&GridListener::layoutChanged);
}

const std::string& GridStore::cell(int col, int row) const
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_)
        return kEmpty;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(col) >= r.size())
        return kEmpty;
    return r[static_cast<std::size_t>(col)];
}

void GridStore::setCell(int col, int row, std::string text)
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_)
        return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    // A row is as long as the column count was when it was first written.
    if (static_cast<std::size_t>(col) >= r.size()) {
        // Emptying a cell that has no storage changes nothing, so no event is sent.
        if (text.empty())
            return;
        r.resize(static_cast<std::size_t>(colCount_));
    }
    r[static_cast<std::size_t>(col)] = std::move(text);
    tell(&GridListener::cellChanged, col, row);
}

void GridStore::copyRow(int from, int to)
{
    if (from < 0 || from >= rowCount_ || to < 0 || to >= rowCount_ || from == to)
        return;
    rows_[static_cast<std::size_t>(to)] = rows_[static_cast<std::size_t>(from)];
    for (int c = 0; c < colCount_; ++c)
        tell(&GridListener::cellChanged, c, to);
}

int GridStore::colWidth(int col) const
{
    if (col < 0 || col >= colCount_)
        return 0;
    return colWidths_[static_cast<std::size_t>(col)];
}

void GridStore::setColWidth(int col, int width)
{
    if (col < 0 || col >= colCount_)
        return;
    colWidths_[static_cast<std::size_t>(col)] = width;
    tell(&GridListener::columnWidthChanged, col);
}

void deleteRow(GridStore& grid, int index)
{
    if (index < 0 || index >= grid.rowCount())
        return;
    // With 4 rows, deleting row 1 copies 2 to 1 and 3 to 2, then the count of 3 drops the leftover
    // last row.
    for (int i = index; i <= grid.rowCount() - 2; ++i)
        grid.copyRow(i + 1, i);
    grid.setRowCount(grid.rowCount() - 1);
}

} // namespace quorvant
