/*
 * Checks the storage behind the table apart from any view: its size rules, its reads and writes,
 * and the functions that lay a table out on it, add rows and take them away. Most tests begin with
 * resetTable, which leaves a header row and one empty trailing row. An append then makes the
 * trailing row current and puts a new empty one below it, so a caller appends first and writes to
 * the current row afterwards. The other tests build a grid of a chosen size to reach the limits
 * directly.
 */
#include "common/Error.h"
#include "table/GridStore.h"
#include "table/TableLayout.h"

#include "TestClasses.h"

#include <QTest>

using namespace quorvant;

namespace {

// Gives each cell of a row its own text, the prefix followed by the column number: prefix "r3c"
// puts "r3c4" in column 4. A check on a single cell then shows both which row it came from and
// that the columns kept their places.
void fill(GridStore& grid, int row, const std::string& prefix)
{
    for (int c = 0; c < grid.colCount(); ++c)
        grid.setCell(c, row, prefix + std::to_string(c));
}

} // namespace

// Cells are addressed column first and row second, while the GridStore constructor takes rows,
// columns, fixed rows and fixed columns. Mixing up the two orders still compiles, as all are plain
// integers.
class TestGridStore : public QObject {
    Q_OBJECT
private slots:
    // These sizes differ from the reset layout in rows (5 against 2) and fixed columns (1 against
    // 0), so resetTable has to set both on a new grid.
    void freshGridHasToolkitDefaults()
    {
        GridStore grid;
        QCOMPARE(grid.rowCount(), 5);
        QCOMPARE(grid.colCount(), 5);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.fixedCols(), 1);
        QCOMPARE(grid.cell(3, 3), std::string());
    }

    // The reset must not care how the grid was written and laid out before.
    void resetGivesEmptyTableLayout_data()
    {
        // QFETCH finds a column by this name and type, so a change here must be made in the test
        // function too.
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<int>("colsBefore");
        QTest::addColumn<bool>("resetBefore");
        QTest::newRow("more rows, a cell written") << 9 << 5 << false;
        // Found by the grid fuzzer: the header came back short of the columns removed.
        QTest::newRow("reset, then fewer columns") << 6 << 3 << true;
    }
    void resetGivesEmptyTableLayout()
    {
        QFETCH(int, rowsBefore);
        QFETCH(int, colsBefore);
        QFETCH(bool, resetBefore);
        GridStore grid;
        if (resetBefore)
            resetTable(grid);
        grid.setRowCount(rowsBefore);
        // Written before the columns are lowered, and in column 2, the last one left when the
        // count drops to 3. The row is the last of the grid, well below the two that the reset
        // keeps.
        grid.setCell(2, rowsBefore - 1, "old");
        grid.setColCount(colsBefore);
        resetTable(grid);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.colCount(), 5);
        QCOMPARE(grid.fixedCols(), 0);
        const std::vector<std::string> header { grid.cell(0, 0), grid.cell(1, 0), grid.cell(2, 0),
            grid.cell(3, 0), grid.cell(4, 0) };
        // The texts are compared as raw Windows-1251 bytes. The closing digits are written as
        // escapes because a hex escape takes in every hex digit after it: "\xED1" would be read as
        // one number too large for a char.
        QCOMPARE(header,
            (std::vector<std::string> { "\xC8\xEC\xFF", "E-mail1", "E-mail2",
                "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" }));
        for (int c = 0; c < kTableColumns; ++c) {
            QCOMPARE(grid.cell(c, 1), std::string());
            QCOMPARE(grid.colWidth(c), 80);
        }
        QCOMPARE(grid.currentRow(), 0);
        // The row count went down to 2: rows that come back are never-written ones.
        grid.setRowCount(rowsBefore);
        // Starts at 1 because row 0 holds the header. In the first case "old" stood in row 8 and
        // must not come back with it.
        for (int r = 1; r < rowsBefore; ++r)
            for (int c = 0; c < kTableColumns; ++c)
                QCOMPARE(grid.cell(c, r), std::string());
    }

    // Found by the grid fuzzer: a row written while the grid had fewer columns is shorter
    // than the grid, and a column added later must take text there too.
    void columnsAddedAfterARowWasWrittenTakeText()
    {
        GridStore grid(2, 3, 0, 0);
        grid.setCell(0, 0, "a");
        grid.setColCount(5);
        // Column 4 is written before column 3, so the later empty text must neither cut the row
        // short nor wipe the "e" beside it.
        grid.setCell(4, 0, "e");
        grid.setCell(3, 0, "");
        QCOMPARE(grid.cell(0, 0), std::string("a"));
        QCOMPARE(grid.cell(3, 0), std::string());
        QCOMPARE(grid.cell(4, 0), std::string("e"));
    }

    // A count below 1 becomes 1, and at least one row stays unfixed: when the new count is not
    // above the fixed rows, these drop to the count less one. Two fixed rows and a count of 2 thus
    // leave one fixed.
    void rowCountRule_data()
    {
        QTest::addColumn<int>("fixedBefore");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("fixedAfter");
        QTest::newRow("zero acts as one") << 0 << 0 << 1 << 0;
        QTest::newRow("negative acts as one") << 0 << -4 << 1 << 0;
        QTest::newRow("down to the fixed rows lowers them") << 1 << 1 << 1 << 0;
        QTest::newRow("two fixed, count two") << 2 << 2 << 2 << 1;
        QTest::newRow("above the fixed rows keeps them") << 1 << 3 << 3 << 1;
    }
    void rowCountRule()
    {
        QFETCH(int, fixedBefore);
        QFETCH(int, newCount);
        QFETCH(int, rowsAfter);
        QFETCH(int, fixedAfter);
        GridStore grid(4, 5, fixedBefore, 0);
        grid.setRowCount(newCount);
        QCOMPARE(grid.rowCount(), rowsAfter);
        QCOMPARE(grid.fixedRows(), fixedAfter);
    }

    // A fixed count must be at least 0 and below the row or column count, here at most 1 row and 4
    // columns. A refused call throws and leaves the old value in place.
    void fixedCountsOutOfRangeAreRefused()
    {
        GridStore grid(2, 5, 1, 0);
        QVERIFY_THROWS_EXCEPTION(Error, grid.setFixedRows(2));
        QVERIFY_THROWS_EXCEPTION(Error, grid.setFixedRows(-1));
        QVERIFY_THROWS_EXCEPTION(Error, grid.setFixedCols(5));
        QCOMPARE(grid.fixedRows(), 1);
    }

    void outOfRangeCellsReadEmptyAndIgnoreWrites()
    {
        GridStore grid(2, 5, 1, 0);
        grid.setCell(5, 1, "x");
        grid.setCell(0, 2, "x");
        grid.setCell(-1, 0, "x");
        QCOMPARE(grid.cell(5, 1), std::string());
        QCOMPARE(grid.cell(0, -1), std::string());
        QCOMPARE(grid.cell(0, 2), std::string());
    }

    void appendsThenRemovalOfTrailingRow()
    {
        GridStore grid;
        resetTable(grid);
        // The reset leaves two rows, so three appends make five: the header, data in rows 1 to 3,
        // and the empty row 4 that is deleted below.
        for (int i = 1; i <= 3; ++i) {
            grid.appendRow();
            fill(grid, grid.currentRow(), "r" + std::to_string(i) + "c");
        }
        QCOMPARE(grid.rowCount(), 5);
        QCOMPARE(grid.cell(0, 3), std::string("r3c0"));
        QCOMPARE(grid.cell(0, 4), std::string());
        deleteRow(grid, grid.rowCount() - 1);
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.cell(4, 3), std::string("r3c4"));
    }

    // The append takes over the trailing row without clearing it, so "typed" stays in row 1 next
    // to the name, and the new row 2 starts empty.
    void textTypedIntoTrailingRowJoinsNextAppend()
    {
        GridStore grid;
        resetTable(grid);
        grid.setCell(2, 1, "typed");
        grid.appendRow();
        grid.setCell(0, grid.currentRow(), "name");
        QCOMPARE(grid.cell(2, 1), std::string("typed"));
        QCOMPARE(grid.cell(2, 2), std::string());
    }

    // An ad's row: what was found fills its columns; a column with nothing found keeps a
    // text typed into the trailing row before the append.
    void resultsRowKeepsWhatWasNotFound()
    {
        GridStore grid;
        resetTable(grid);
        for (int col = 0; col < kTableColumns; ++col)
            grid.setCell(col, 1, "typed");
        // There are two e-mail columns, so the third address is dropped. The single phone is an
        // empty text, which still counts as given and clears column 3, while column 4 has no entry
        // and keeps "typed".
        const std::vector<std::string> emails { "a@x", "b@x", "c@x" };
        const std::vector<std::string> phones { "" };
        appendResultsRow(grid, "Firm", emails, phones);
        QCOMPARE(grid.rowCount(), 3);
        const std::vector<std::string> row { grid.cell(0, 1), grid.cell(1, 1), grid.cell(2, 1),
            grid.cell(3, 1), grid.cell(4, 1) };
        QCOMPARE(row, (std::vector<std::string> { "Firm", "a@x", "b@x", "", "typed" }));
        appendRow(grid, "link");
        QCOMPARE(grid.cell(0, 2), std::string("link"));
        QCOMPARE(grid.rowCount(), 4);
    }

    // Deletion follows the same rule as a lowered row count: one row left means no fixed rows, but
    // the header texts stay in it.
    void removalLeavingHeaderAloneDropsFixedRow()
    {
        GridStore grid;
        resetTable(grid);
        deleteRow(grid, grid.rowCount() - 1);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.fixedRows(), 0);
        QCOMPARE(grid.cell(1, 0), std::string("E-mail1"));
    }

    void deleteRowIgnoresOutOfRange_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("minus one") << -1;
        // The grid has rows 0 to 3, so 4 is the first index past the end.
        QTest::newRow("row count") << 4;
        QTest::newRow("far out") << 1000000;
    }
    void deleteRowIgnoresOutOfRange()
    {
        QFETCH(int, index);
        GridStore grid(4, 5, 1, 0);
        fill(grid, 3, "x");
        deleteRow(grid, index);
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(grid.cell(0, 3), std::string("x0"));
    }

    // A grid keeps at least one row, and deleting the last one leaves its text as well.
    void deleteRowOnSingleRowGridKeepsIt()
    {
        GridStore grid(1, 5, 0, 0);
        fill(grid, 0, "only");
        deleteRow(grid, 0);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.cell(0, 0), std::string("only0"));
    }

    void deleteRowMovesRowsUp()
    {
        GridStore grid(4, 5, 1, 0);
        fill(grid, 0, "H");
        fill(grid, 1, "A");
        fill(grid, 2, "B");
        fill(grid, 3, "C");
        deleteRow(grid, 1);
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.cell(0, 0), std::string("H0"));
        QCOMPARE(grid.cell(0, 1), std::string("B0"));
        QCOMPARE(grid.cell(4, 2), std::string("C4"));
        deleteRow(grid, 0); // fixed rows are rows like any other
        QCOMPARE(grid.cell(0, 0), std::string("B0"));
        QCOMPARE(grid.rowCount(), 2);
    }
};

QUORVANT_TEST_APPLESS_MAIN(TestGridStore)
#include "test_gridstore.moc"
