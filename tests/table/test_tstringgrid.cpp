/*
 * Drives the string grid through its cell store and checks that the Qt model over that store, and
 * the horizontal header, follow. Store coordinates are column first and count the header as row 0,
 * while model indexes are row first and start below a fixed header, so store cell (4, 1) is model
 * index (0, 4). Changes run both ways: appends and deletions on the store show in the model, and
 * edits and section resizes made on the Qt side land in the store. The held-rows test covers the
 * one case where the model deliberately lags behind the store.
 */
#include "table/TStringGrid.h"
#include "table/TableLayout.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace quorvant;

class TestTStringGrid : public QObject {
    Q_OBJECT
private slots:
    void modelFollowsEveryGridChange()
    {
        TStringGrid grid;
        grid.setEditing(true);
        // The tester reports inconsistent model signals as test failures. It is declared after the
        // grid so that it is destroyed before the model it watches.
        QAbstractItemModelTester tester(
            &grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GridStore& cells = grid.cells();
        resetTable(cells);
        QCOMPARE(grid.model().rowCount(), 1); // the header row is drawn as the header
        QCOMPARE(
            grid.model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Имя"));
        QVERIFY(!grid.horizontalHeader()->isHidden());
        // Each append makes the former trailing row current and adds a new empty one below it.
        // Three appends to the header and one trailing row give 5 store rows, which are 4 model
        // rows.
        for (int i = 0; i < 3; ++i) {
            cells.appendRow();
            cells.setCell(0, cells.currentRow(), "row" + std::to_string(i));
        }
        QCOMPARE(grid.model().rowCount(), 4);
        QCOMPARE(grid.model().index(2, 0).data().toString(), QStringLiteral("row2"));
        for (int c = 0; c < 5; ++c)
            QCOMPARE(grid.columnWidth(c), 80);

        // The index is a store row, so 1 is the first row below the header, holding "row0"; "row1"
        // then moves up to model row 0.
        DeleteRow(cells, 1);
        QCOMPARE(grid.model().index(0, 0).data().toString(), QStringLiteral("row1"));
        while (cells.rowCount() > 1)
            DeleteRow(cells, cells.rowCount() - 1);
        // Header alone: no fixed row any more, the header texts stand in an ordinary row.
        QCOMPARE(cells.fixedRows(), 0);
        QCOMPARE(grid.model().rowCount(), 1);
        QVERIFY(grid.horizontalHeader()->isHidden());
        // With no fixed row the offset between store and model is gone: model row 0 is now store
        // row 0.
        const QModelIndex first = grid.model().index(0, 3);
        QCOMPARE(first.data().toString(), QStringLiteral("Телефон1"));
        QVERIFY(grid.model().flags(first) & Qt::ItemIsEditable);
    }

    void editsAreKeptAsWindows1251()
    {
        TStringGrid grid;
        grid.setEditing(true);
        resetTable(grid.cells());
        const QModelIndex cell = grid.model().index(0, 1);
        // The check mark has no Windows-1251 code and is stored as a question mark, so reading the
        // cell back gives the question mark too.
        QVERIFY(grid.model().setData(cell, QStringLiteral("Ёлка €5 ✓"), Qt::EditRole));
        QCOMPARE(grid.cells().cell(1, 1), std::string("\xA8\xEB\xEA\xE0 \x88\x35 ?"));
        QCOMPARE(cell.data().toString(), QStringLiteral("Ёлка €5 ?"));
    }

    void editingAndSizingOptions()
    {
        TStringGrid plain; // as made at run time: no editing, no column sizing
        resetTable(plain.cells());
        plain.cells().appendRow();
        const QModelIndex cell = plain.model().index(0, 0);
        QVERIFY(!(plain.model().flags(cell) & Qt::ItemIsEditable));
        // The refusal must come from setData itself, since a caller can reach it without looking
        // at the flags.
        QVERIFY(!plain.model().setData(cell, QStringLiteral("x"), Qt::EditRole));
        QCOMPARE(plain.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

        TStringGrid results;
        results.setEditing(true);
        results.setColSizing(true);
        resetTable(results.cells());
        QCOMPARE(results.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        // A width set on the header has to reach the store, which keeps its own column widths.
        results.horizontalHeader()->resizeSection(2, 120);
        QCOMPARE(results.cells().colWidth(2), 120);
    }

    void setCellsReplacesContentInOneReset()
    {
        TStringGrid grid;
        QAbstractItemModelTester tester(
            &grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Filled while no model is attached to it, then moved in, so the view sees the finished
        // content at once.
        GridStore built;
        resetTable(built);
        built.appendRow();
        built.setCell(4, 1, "555");
        grid.setCells(std::move(built));
        QCOMPARE(grid.model().rowCount(), 2);
        QCOMPARE(grid.model().index(0, 4).data().toString(), QStringLiteral("555"));
        grid.cells().appendRow(); // still followed after the hand-over
        QCOMPARE(grid.model().rowCount(), 3);
    }

    // Rows appended while held reach the view in one insertion; any other change, and the
    // end of the hold, shows them first.
    void heldRowsAreShownInOneStep()
    {
        TStringGrid grid;
        QAbstractItemModelTester tester(
            &grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GridStore& cells = grid.cells();
        resetTable(cells); // model: the trailing empty row
        QSignalSpy inserted(&grid.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&grid.model(), &QAbstractItemModel::dataChanged);

        // From here appended rows collect in the store while the model keeps its old row count.
        // The first setCell still signals, because it fills the trailing row the view already has.
        grid.model().holdAppendedRows(true);
        for (int i = 0; i < 3; ++i) {
            cells.appendRow();
            cells.setCell(0, cells.currentRow(), "row" + std::to_string(i));
        }
        QCOMPARE(grid.model().rowCount(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 1); // the row that was shown already; the held ones say nothing
        grid.model().showHeldRows();
        QCOMPARE(grid.model().rowCount(), 4);
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row: model row 0 was there
        // before, so three appends insert rows 1 to 3.
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 3);
        QCOMPARE(grid.model().index(2, 0).data().toString(), QStringLiteral("row2"));

        // Two held rows raise 4 to 6 before the deletion takes one away, hence 5. Deleting without
        // showing them first would give the view a removal that doesn't match its rows.
        cells.appendRow();
        cells.appendRow();
        DeleteRow(cells, cells.rowCount() - 1); // shows the held rows, then removes one
        QCOMPARE(grid.model().rowCount(), 5);
        cells.appendRow();
        grid.model().holdAppendedRows(false);
        QCOMPARE(grid.model().rowCount(), 6);
        cells.appendRow(); // no longer held
        QCOMPARE(grid.model().rowCount(), 7);

        grid.model().holdAppendedRows(true);
        cells.appendRow();
        // The row still held belongs to the replaced store. Ending the hold must not announce it
        // again, so the count stays 2 instead of becoming 3.
        grid.setCells(GridStore(3, 5, 1, 0)); // a reset shows the store as it is
        QCOMPARE(grid.model().rowCount(), 2);
        grid.model().holdAppendedRows(false);
        QCOMPARE(grid.model().rowCount(), 2);
    }
};

QTEST_MAIN(TestTStringGrid)
#include "test_tstringgrid.moc"
