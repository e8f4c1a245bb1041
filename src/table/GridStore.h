#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvant {

// Told about every change of a GridStore, so that a view can follow without copying.
class GridListener {
public:
    virtual ~GridListener() = default;
    virtual void rowsAboutToBeInserted(int first, int last) = 0; // store indexes
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    virtual void layoutAboutToChange() = 0; // fixed rows, column count
    virtual void layoutChanged() = 0;
    virtual void cellChanged(int col, int row) = 0;
    virtual void columnWidthChanged(int col) = 0;
};

// The cells and layout of a string grid: row and column counts, fixed rows and columns, texts
// (Windows-1251 bytes) and column widths. No widget: a model shows it, or nothing does.
class GridStore {
public:
    static constexpr int kDefaultColWidth = 64;

    // A fresh grid as the toolkit makes it: 5 x 5, one fixed row and one fixed column.
    GridStore() = default;
    GridStore(int rowCount, int colCount, int fixedRows, int fixedCols);

    int rowCount() const { return rowCount_; }
    int colCount() const { return colCount_; }
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }

    // Equal to the current count: nothing happens. Below 1: taken as 1. Not above the fixed
    // rows: those are first lowered to the new count minus 1. Rows cut off are dropped.
    void setRowCount(int count);
    void setColCount(int count);
    // 0 up to count - 1; anything else throws Error ("Fixed row count must be less than row count").
    void setFixedRows(int count) { setFixed(fixedRows_, count, rowCount_, "row"); }
    void setFixedCols(int count) { setFixed(fixedCols_, count, colCount_, "column"); }

    const std::string& cell(int col, int row) const; // never written or outside: empty
    void setCell(int col, int row, std::string text); // outside the grid: ignored

    void copyRow(int from, int to); // every cell, both rows within the grid

    int colWidth(int col) const;
    void setColWidth(int col, int width);

    // The append rule: one more row; the former trailing empty row becomes the current one.
    void appendRow() { setRowCount(rowCount_ + 1); }
    int currentRow() const { return rowCount_ - 2; }

    void setListener(GridListener* listener) { listener_ = listener; } // one at most

private:
    using Row = std::vector<std::string>; // empty until a cell of the row is written

    void setFixed(int& fixed, int count, int limit, const char* what);
    template <typename... Args> void tell(void (GridListener::*event)(Args...), Args... args)
    {
        if (listener_)
            (listener_->*event)(args...);
    }

    int rowCount_ = 5;
    int colCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    std::vector<Row> rows_ = std::vector<Row>(5);
    std::vector<int> colWidths_ = std::vector<int>(5, kDefaultColWidth);
    GridListener* listener_ = nullptr;
};

// The append rule with the text of column 0 of the new current row (the ad link list).
inline void appendRow(GridStore& grid, std::string firstCell)
{
    grid.appendRow();
    grid.setCell(0, grid.currentRow(), std::move(firstCell));
}

// Removes a row, fixed or not (outside the grid: nothing), by copying those below it up one.
void deleteRow(GridStore& grid, int index);

} // namespace quorvant
