#include "app/GridView.h"
#include "table/TableLayout.h"

#include "common/Cp1251.h"

#include "TestClasses.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

using namespace quorvant;

namespace {

// Notes what the view hands over for drawing, cell by cell.
class DrawnTexts final : public QStyledItemDelegate {
public:
    mutable int cells = 0;
    mutable qsizetype longest = 0;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        ++cells;
        longest = std::max(longest, option->text.size());
    }
};

// `bytes` of Windows-1251 words ("Имя ") without a line break.
std::string longText(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "\xC8\xEC\xFF ";
    text.resize(bytes);
    return text;
}

} // namespace

// A grid whose model is checked by Qt's model tester at every change, for the whole test.
struct TestedGrid {
    GridView grid;
    QAbstractItemModelTester tester { &grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest };
};

class TestGridView : public QObject {
    Q_OBJECT
private slots:
    void modelFollowsEveryGridChange()
    {
        TestedGrid tested;
        GridView& grid = tested.grid;
        grid.setEditing(true);
        GridStore& cells = grid.cells();
        resetTable(cells);
        QCOMPARE(grid.model().rowCount(), 1); // the header row is drawn as the header
        QCOMPARE(
            grid.model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Имя"));
        QVERIFY(!grid.horizontalHeader()->isHidden());
        for (int i = 0; i < 3; ++i) {
            cells.appendRow();
            cells.setCell(0, cells.currentRow(), "row" + std::to_string(i));
        }
        QCOMPARE(grid.model().rowCount(), 4);
        QCOMPARE(grid.model().index(2, 0).data().toString(), QStringLiteral("row2"));
        for (int c = 0; c < 5; ++c)
            QCOMPARE(grid.columnWidth(c), 80);

        deleteRow(cells, 1);
        QCOMPARE(grid.model().index(0, 0).data().toString(), QStringLiteral("row1"));
        while (cells.rowCount() > 1)
            deleteRow(cells, cells.rowCount() - 1);
        // Header alone: no fixed row any more, the header texts stand in an ordinary row.
        QCOMPARE(cells.fixedRows(), 0);
        QCOMPARE(grid.model().rowCount(), 1);
        QVERIFY(grid.horizontalHeader()->isHidden());
        const QModelIndex first = grid.model().index(0, 3);
        QCOMPARE(first.data().toString(), QStringLiteral("Телефон1"));
        QVERIFY(grid.model().flags(first) & Qt::ItemIsEditable);
    }

    void editsAreKeptAsWindows1251()
    {
        GridView grid;
        grid.setEditing(true);
        resetTable(grid.cells());
        const QModelIndex cell = grid.model().index(0, 1);
        QVERIFY(grid.model().setData(cell, QStringLiteral("Ёлка €5 ✓"), Qt::EditRole));
        QCOMPARE(grid.cells().cell(1, 1), std::string("\xA8\xEB\xEA\xE0 \x88\x35 ?"));
        QCOMPARE(cell.data().toString(), QStringLiteral("Ёлка €5 ?"));
    }

    void editingAndSizingOptions()
    {
        GridView plain; // as made at run time: no editing, no column sizing
        resetTable(plain.cells());
        plain.cells().appendRow();
        const QModelIndex cell = plain.model().index(0, 0);
        QVERIFY(!(plain.model().flags(cell) & Qt::ItemIsEditable));
        QVERIFY(!plain.model().setData(cell, QStringLiteral("x"), Qt::EditRole));
        QCOMPARE(plain.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

        GridView results;
        results.setEditing(true);
        results.setColSizing(true);
        resetTable(results.cells());
        QCOMPARE(results.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        results.horizontalHeader()->resizeSection(2, 120);
        QCOMPARE(results.cells().colWidth(2), 120);
    }

    void setCellsReplacesContentInOneReset()
    {
        TestedGrid tested;
        GridView& grid = tested.grid;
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

    // A cell of megabytes costs the view no more than a short one: it is given a bounded
    // beginning to draw; the editor, a copy and the store keep the whole text.
    void hugeCellsAreDrawnFromABoundedBeginning()
    {
        TestedGrid tested;
        GridView& grid = tested.grid;
        grid.setEditing(true);
        GridStore& cells = grid.cells();
        resetTable(cells);
        const std::size_t shown = GridModel::kShownChars;
        const std::string huge = longText(2 << 20);
        const std::string lengths[] = { longText(shown), longText(shown + 1), huge, "a@b.ru" };
        for (const std::string& text : lengths) {
            cells.appendRow();
            for (int c = 0; c < 5; ++c)
                cells.setCell(c, cells.currentRow(), text);
        }
        cells.setCell(2, 0, huge); // the header row too

        const auto display
            = [&](int row) { return grid.model().index(row, 0).data(Qt::DisplayRole).toString(); };
        QCOMPARE(display(0), cp1251::toQString(lengths[0])); // up to the bound: whole
        QCOMPARE(display(1), cp1251::toQString(lengths[1].substr(0, shown)) + QChar(0x2026));
        QCOMPARE(display(2), cp1251::toQString(huge.substr(0, shown)) + QChar(0x2026));
        QCOMPARE(display(3), QStringLiteral("a@b.ru"));
        QCOMPARE(grid.model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString().size(),
            qsizetype(shown + 1));
        const QModelIndex hugeCell = grid.model().index(2, 3);
        QCOMPARE(hugeCell.data(Qt::EditRole).toString(), cp1251::toQString(huge));

        DrawnTexts drawn;
        grid.setItemDelegate(&drawn);
        grid.resize(409, 395);
        grid.viewport()->grab();
        QCOMPARE(drawn.cells, 5 * 5); // every row fits the view
        QCOMPARE(drawn.longest, qsizetype(shown + 1));

        grid.setCurrentIndex(hugeCell);
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text().size(), qsizetype(huge.size()));
        grid.setItemDelegate(nullptr);
    }

    // Rows appended while held reach the view in one insertion; any other change, and the
    // end of the hold, shows them first.
    // Hovering over a cell shows its text, as plain text, up to a bound; an empty cell shows
    // no tip. The tip as the view shows it on a hover, for one cell.
    void hoverShowsTheWholeTextUpToABound()
    {
        TestedGrid tested;
        GridView& grid = tested.grid;
        GridStore& cells = grid.cells();
        resetTable(cells);
        const std::size_t bound = GridModel::kToolTipChars;
        const struct {
            std::string cell;
            QString tip;
        } cases[] = {
            { "\xD0\xEE\xEC\xE0\xF8\xEA\xE0 \xCE\xCE\xCE", QStringLiteral("Ромашка ООО") },
            { "<b>sale</b> & <img src=x>", QStringLiteral("<b>sale</b> & <img src=x>") },
            { "+7 495\r\n123-45-67", QStringLiteral("+7 495\n123-45-67") },
            { longText(bound), cp1251::toQString(longText(bound)) },
            { longText(bound + 1), cp1251::toQString(longText(bound)) + QChar(0x2026) },
            { longText(2 << 20), cp1251::toQString(longText(bound)) + QChar(0x2026) },
        };
        for (const auto& c : cases) {
            cells.appendRow();
            cells.setCell(0, cells.currentRow(), c.cell);
        }
        const auto plain = [](const QVariant& tip) {
            QTextDocument doc;
            doc.setHtml(tip.toString());
            return doc.toPlainText();
        };
        for (int row = 0; row < int(std::size(cases)); ++row)
            QCOMPARE(plain(grid.model().index(row, 0).data(Qt::ToolTipRole)), cases[row].tip);
        QVERIFY(!grid.model().index(0, 1).data(Qt::ToolTipRole).isValid());

        grid.resize(409, 395);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QRect first = grid.visualRect(grid.model().index(0, 0));
        QHelpEvent hover(QEvent::ToolTip, first.center(), grid.viewport()->mapToGlobal(first.center()));
        QCoreApplication::sendEvent(grid.viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(plain(QToolTip::text()), QStringLiteral("Ромашка ООО"));
        QToolTip::hideText();
    }

    void heldRowsAreShownInOneStep()
    {
        TestedGrid tested;
        GridView& grid = tested.grid;
        GridStore& cells = grid.cells();
        resetTable(cells); // model: the trailing empty row
        QSignalSpy inserted(&grid.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&grid.model(), &QAbstractItemModel::dataChanged);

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
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 3);
        QCOMPARE(grid.model().index(2, 0).data().toString(), QStringLiteral("row2"));

        cells.appendRow();
        cells.appendRow();
        deleteRow(cells, cells.rowCount() - 1); // shows the held rows, then removes one
        QCOMPARE(grid.model().rowCount(), 5);
        cells.appendRow();
        grid.model().holdAppendedRows(false);
        QCOMPARE(grid.model().rowCount(), 6);
        cells.appendRow(); // no longer held
        QCOMPARE(grid.model().rowCount(), 7);

        grid.model().holdAppendedRows(true);
        cells.appendRow();
        grid.setCells(GridStore(3, 5, 1, 0)); // a reset shows the store as it is
        QCOMPARE(grid.model().rowCount(), 2);
        grid.model().holdAppendedRows(false);
        QCOMPARE(grid.model().rowCount(), 2);
    }
};

QUORVANT_TEST_MAIN(TestGridView)
#include "test_gridview.moc"
