// Any sequence of grid operations, deleteRow among them, on a grid shown through its model:
// the grid keeps the rules of a string grid (checked against a plain model of them after each
// operation), and the model tells its view every change in order (Qt's model tester).

#include "FuzzCheck.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "table/GridModel.h"
#include "table/GridStore.h"
#include "table/TableLayout.h"

#include <QAbstractItemModelTester>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace quorvant;

// The rules, written out plainly: rows cut off are dropped, rows and columns added are empty.
struct Rules {
    // The starting values have to equal those of a freshly built GridStore, because the first
    // comparison comes after the first operation and an operation may change nothing.
    int rows = 5, cols = 5, fixedRows = 1, fixedCols = 1;
    std::vector<std::vector<std::string>> cells
        = std::vector<std::vector<std::string>>(5, std::vector<std::string>(5));
    std::vector<int> widths = std::vector<int>(5, GridStore::kDefaultColWidth);

    // Takes the column first, as the grid's own calls do, while cells is indexed by row first.
    bool inside(int col, int row) const { return col >= 0 && col < cols && row >= 0 && row < rows; }
    void setRowCount(int count)
    {
        // A table never goes below one row: asking for 0 or -2 leaves one.
        count = std::max(count, 1);
        if (count == rows)
            return;
        // At least one row stays unfixed, unless a single row is left and none is fixed. With 5
        // rows and 3 of them fixed, cutting to 2 leaves 1 fixed; growing again does not bring the
        // others back.
        if (count <= fixedRows)
            fixedRows = count - 1;
        rows = count;
        // Only the rows added take the empty row given here, already as wide as the table; the
        // rows that stay keep their text.
        cells.resize(
            static_cast<std::size_t>(count), std::vector<std::string>(static_cast<std::size_t>(cols)));
    }
    void setColCount(int count)
    {
        count = std::max(count, 1);
        if (count == cols)
            return;
        if (count <= fixedCols)
            fixedCols = count - 1;
        cols = count;
        // Cutting a column loses its text and its width for good: when the table grows again, the
        // column comes back empty and at the default width.
        for (auto& row : cells)
            row.resize(static_cast<std::size_t>(count));
        widths.resize(static_cast<std::size_t>(count), GridStore::kDefaultColWidth);
    }
    void copyRow(int from, int to)
    {
        // If either row is outside the table nothing is copied, so a bad source does not empty the
        // target.
        if (from >= 0 && from < rows && to >= 0 && to < rows)
            cells[static_cast<std::size_t>(to)] = cells[static_cast<std::size_t>(from)];
    }
    void deleteRow(int index)
    {
        if (index < 0 || index >= rows)
            return;
        // Each row takes the text of the one below, from the top down, so no row is overwritten
        // before it has been copied. Deleting row 3 of 5 copies row 4 over it and then cuts row 4;
        // deleting the last row copies nothing.
        for (int i = index; i <= rows - 2; ++i)
            copyRow(i + 1, i);
        // With a single row this asks for 0, which is raised to 1 and matches the present count,
        // so the row stays with its text. The number of fixed rows falls only when the cut
        // requires it, even if the deleted row was a fixed one.
        setRowCount(rows - 1);
    }
};

void checkSame(const GridStore& grid, const Rules& rules)
{
    FUZZ_CHECK(grid.rowCount() == rules.rows && grid.colCount() == rules.cols);
    FUZZ_CHECK(grid.fixedRows() == rules.fixedRows && grid.fixedCols() == rules.fixedCols);
    // Both loops go one step past each edge, so that reading outside the grid is also checked: it
    // must give an empty text.
    for (int r = -1; r <= rules.rows; ++r) {
        for (int c = -1; c <= rules.cols; ++c) {
            const std::string expected = rules.inside(c, r)
                ? rules.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]
                : std::string();
            FUZZ_CHECK(grid.cell(c, r) == expected);
        }
    }
    for (int c = 0; c < rules.cols; ++c)
        FUZZ_CHECK(grid.colWidth(c) == rules.widths[static_cast<std::size_t>(c)]);
}

void checkModel(const GridModel& model, const GridStore& grid, bool holding)
{
    // However many rows are fixed, only the first is kept out of the model's rows. Model row r is
    // therefore grid row r + 1 when any row is fixed, and a second fixed row still appears as
    // model row 0.
    const int header = grid.fixedRows() > 0 ? 1 : 0;
    FUZZ_CHECK(model.columnCount() == grid.colCount());
    // While rows are held back the model may lag behind the grid, so only an upper bound can be
    // asked for; otherwise the counts must be equal.
    FUZZ_CHECK(holding ? model.rowCount() <= grid.rowCount() - header
                       : model.rowCount() == grid.rowCount() - header);
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            const QVariant shown = model.data(model.index(r, c), Qt::EditRole); // the whole text
            FUZZ_CHECK(cp1251::fromQString(shown.toString()) == grid.cell(c, r + header));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    GridStore grid;
    Rules rules;
    GridModel model(grid);
    model.setEditable(true);
    // Declared after the model, so it is destroyed before the model it watches, and the model
    // before the grid it was built on.
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    bool holding = false;

    // An input runs at most 64 operations. The last one may run out of bytes halfway; the provider
    // then returns the low end of each range, which is still a usable value.
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        // The range runs past both ends of the starting five rows, so counts and indexes that must
        // be clamped, refused or ignored come up often.
        const auto small = [&] { return input.ConsumeIntegralInRange<int>(-2, 12); };
        // Operations listed under two numbers are drawn twice as often as the others.
        switch (input.ConsumeIntegralInRange<int>(0, 13)) {
        case 0: {
            const int count = small();
            grid.setRowCount(count);
            rules.setRowCount(count);
            break;
        }
        case 1: {
            const int count = input.ConsumeIntegralInRange<int>(-1, 8);
            grid.setColCount(count);
            rules.setColCount(count);
            break;
        }
        case 2:
        case 3: {
            const bool ofRows = input.ConsumeBool();
            const int count = small();
            // Taken before the call, since the answer depends on the size the grid has now. With 5
            // rows, 0 to 4 are accepted, while -1 and 5 are refused.
            const int limit = ofRows ? rules.rows : rules.cols;
            bool refused = false;
            try {
                ofRows ? grid.setFixedRows(count) : grid.setFixedCols(count);
            } catch (const Error&) {
                refused = true;
            }
            FUZZ_CHECK(refused == (count < 0 || count >= limit));
            // After a refusal the rules stay as they were, so the comparison at the end of the
            // step also proves that the grid was left untouched.
            if (!refused)
                (ofRows ? rules.fixedRows : rules.fixedCols) = count;
            break;
        }
        case 4:
        case 5: {
            const int col = input.ConsumeIntegralInRange<int>(-1, 9);
            const int row = small();
            std::string text = input.ConsumeRandomLengthString(12);
            // The rules take their copy first, because the text is moved into the grid just after.
            if (rules.inside(col, row))
                rules.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
            grid.setCell(col, row, std::move(text));
            break;
        }
        case 6: {
            const int from = small();
            const int to = small();
            grid.copyRow(from, to);
            rules.copyRow(from, to);
            break;
        }
        case 7:
            grid.appendRow();
            rules.setRowCount(rules.rows + 1);
            break;
        case 8:
        case 9: {
            const int index = small();
            deleteRow(grid, index);
            rules.deleteRow(index);
            break;
        }
        case 10: {
            const int col = input.ConsumeIntegralInRange<int>(-1, 9);
            const int width = input.ConsumeIntegralInRange<int>(0, 300);
            grid.setColWidth(col, width);
            if (col >= 0 && col < rules.cols)
                rules.widths[static_cast<std::size_t>(col)] = width;
            break;
        }
        case 11: {
            resetTable(grid);
            // Cutting to two rows keeps what row 1 held, and the loop below writes only row 0, so
            // the old text of the data row is expected to outlive the reset, as far as its columns
            // remain.
            rules.setRowCount(2);
            // Set outright, because a grid that had one row has no fixed row, and growing does not
            // add one.
            rules.fixedRows = 1;
            rules.setColCount(kTableColumns);
            rules.fixedCols = 0;
            for (int c = 0; c < kTableColumns; ++c) {
                rules.cells[0][static_cast<std::size_t>(c)] = headerText(c);
                rules.widths[static_cast<std::size_t>(c)] = kTableColWidth;
            }
            break;
        }
        case 12: {
            // A user's edit through the view: header and fixed cells are not editable.
            const int row = input.ConsumeIntegralInRange<int>(-1, 12);
            const int col = input.ConsumeIntegralInRange<int>(-1, 9);
            const std::string text = input.ConsumeRandomLengthString(12);
            const QModelIndex index = model.index(row, col);
            const int header = rules.fixedRows > 0 ? 1 : 0;
            // With two fixed rows, model row 0 is grid row 1 and must refuse the edit, while model
            // row 1 is grid row 2 and takes it. An index outside the rows shown is invalid and
            // must be refused too.
            const bool editable
                = index.isValid() && row + header >= rules.fixedRows && col >= rules.fixedCols;
            const bool written = model.setData(index, cp1251::toQString(text), Qt::EditRole);
            FUZZ_CHECK(written == editable);
            if (written)
                rules.cells[static_cast<std::size_t>(row + header)][static_cast<std::size_t>(col)] = text;
            break;
        }
        case 13:
            if (input.ConsumeBool()) {
                holding = !holding;
                model.holdAppendedRows(holding);
            } else {
                // Shows the rows held so far without ending the hold, so holding keeps its value
                // and later appended rows may wait again.
                model.showHeldRows();
            }
            break;
        }
        checkSame(grid, rules);
        checkModel(model, grid, holding);
    }
    // Ending the hold must bring out each waiting row, so the last check asks for equal counts
    // whatever state the steps ended in.
    model.holdAppendedRows(false);
    checkModel(model, grid, false);
    return 0;
}
