// Inputs the grid fuzzer found, kept as tests (see tests/fuzz/fuzz_gridstore.cpp).

#include "table/GridStore.h"
#include "table/TableLayout.h"

#include <QTest>

using namespace quorvant;

class TestGridStoreRegressions : public QObject {
    Q_OBJECT
private slots:
    // A row written while the grid had fewer columns is shorter than the grid: a column
    // added later must take text there too (it was written past the row's end and lost).
    void columnsAddedAfterARowWasWrittenTakeText()
    {
        GridStore grid(2, 3, 0, 0);
        grid.setCell(0, 0, "a");
        grid.setColCount(5);
        grid.setCell(4, 0, "e");
        grid.setCell(3, 0, "");
        QCOMPARE(grid.cell(0, 0), std::string("a"));
        QCOMPARE(grid.cell(3, 0), std::string());
        QCOMPARE(grid.cell(4, 0), std::string("e"));
    }

    // The reset of a grid whose column count was lowered: the whole header comes back.
    void resetAfterFewerColumnsWritesTheWholeHeader()
    {
        GridStore grid;
        resetTable(grid);
        grid.setRowCount(6);
        grid.setColCount(3);
        resetTable(grid);
        for (int c = 0; c < kTableColumns; ++c)
            QCOMPARE(grid.cell(c, 0), std::string(headerText(c)));
    }
};

QTEST_APPLESS_MAIN(TestGridStoreRegressions)
#include "test_gridstore_regressions.moc"
