#include "table/ResultsModel.h"

#include "common/Cp1251.h"

#include "TestClasses.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <string>
#include <vector>

using namespace quorvant;

namespace {

// A model checked by Qt's model tester at every change, for the whole test.
struct TestedModel {
    ResultsModel model;
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::QtTest };
};

Row row(const std::string& prefix)
{
    return { prefix + "0", prefix + "1", prefix + "2", prefix + "3", prefix + "4" };
}

void append(ResultsModel& model, const std::string& name)
{
    model.appendRow(name, {}, {});
}

QString shown(const ResultsModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.index(row, column).data(role).toString();
}

} // namespace

class TestResultsModel : public QObject {
    Q_OBJECT
private slots:
    void resetGivesTheHeaderAndATrailingRow()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.setRows({ row("old") });
        model.reset();
        QCOMPARE(model.rows().size(), std::size_t(2));
        QCOMPARE(model.rows()[0],
            (Row { "\xC8\xEC\xFF", "E-mail1", "E-mail2", "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31",
                "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" }));
        QCOMPARE(model.rows()[1], Row {});
        QVERIFY(model.headerShown());
        QCOMPARE(model.rowCount(), 1); // the header is drawn as the view's header
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Имя"));
        QCOMPARE(model.columnCount(), 5);
    }

    // An ad's row: what was found fills its columns; a column with nothing found keeps a
    // text typed into the trailing row before the append.
    void appendFillsTheTrailingRowAndKeepsWhatWasTyped()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.setEditable(true);
        model.reset();
        for (int col = 0; col < kTableColumns; ++col)
            QVERIFY(model.setData(model.index(0, col), QStringLiteral("typed"), Qt::EditRole));
        const std::vector<std::string> emails { "a@x", "b@x", "c@x" };
        const std::vector<std::string> phones { "" };
        model.appendRow("Firm", emails, phones);
        QCOMPARE(model.rows().size(), std::size_t(3));
        QCOMPARE(model.rows()[1], (Row { "Firm", "a@x", "b@x", "", "typed" }));
        QCOMPARE(model.rows()[2], Row {});
        QCOMPARE(model.rowCount(), 1); // the new trailing row is announced a frame later
        model.showHeldRows();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(shown(model, 0, 2), QStringLiteral("b@x"));
        QCOMPARE(model.cellBytes(), std::size_t(3 + 7 + 7 + 8 + 8 + 4 + 3 + 3 + 5)); // header, then the row
    }

    void endFillingRemovesTheTrailingRowOnce()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.reset();
        for (int i = 1; i <= 3; ++i)
            append(model, "r" + std::to_string(i));
        QCOMPARE(model.rows().size(), std::size_t(5));
        model.endFilling();
        model.endFilling();
        QCOMPARE(model.rows().size(), std::size_t(4));
        QCOMPARE(model.rows()[3][0], std::string("r3"));
        QVERIFY(model.headerShown());
    }

    // No row collected: the header is left alone and stands in an ordinary row, editable in
    // the results table.
    void headerAloneBecomesAnOrdinaryRow()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.setEditable(true);
        model.reset();
        model.endFilling();
        QCOMPARE(model.rows().size(), std::size_t(1));
        QVERIFY(!model.headerShown());
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
        QCOMPARE(shown(model, 0, 3), QStringLiteral("Телефон1"));
        QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
        QVERIFY(model.setData(model.index(0, 0), QStringLiteral("Фирма"), Qt::EditRole));
        QCOMPARE(model.rows()[0][0], std::string("\xD4\xE8\xF0\xEC\xE0"));
    }

    // A row is removed by moving those below it up; every row alike, the header too; an
    // index outside the rows changes nothing.
    void deleteRow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("after"); // column 0 of each row, "H" for the header
        QTest::newRow("minus one") << -1 << QStringList { "H", "A0", "B0", "C0" };
        QTest::newRow("the row count") << 4 << QStringList { "H", "A0", "B0", "C0" };
        QTest::newRow("far out") << 1000000 << QStringList { "H", "A0", "B0", "C0" };
        QTest::newRow("row 1") << 1 << QStringList { "H", "B0", "C0" };
        QTest::newRow("the last") << 3 << QStringList { "H", "A0", "B0" };
        QTest::newRow("the header") << 0 << QStringList { "A0", "B0", "C0" };
    }
    void deleteRow()
    {
        QFETCH(int, index);
        QFETCH(QStringList, after);
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.setRows({ row("A"), row("B"), row("C") });
        model.deleteRow(index);
        QStringList firsts;
        for (const Row& r : model.rows())
            firsts << (r == headerRow() ? QStringLiteral("H") : QString::fromStdString(r[0]));
        QCOMPARE(firsts, after);
        QCOMPARE(model.rowCount(), int(after.size()) - 1);
    }

    void deleteRowKeepsTheLastRowLeft()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.setRows({});
        model.deleteRow(0);
        QCOMPARE(model.rows().size(), std::size_t(1));
        QCOMPARE(model.rows()[0][1], std::string("E-mail1"));
    }

    void clearGivesEverythingBack()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.reset();
        append(model, std::string(1 << 20, 'x'));
        QVERIFY(model.cellBytes() > std::size_t(1 << 20));
        model.clear();
        QCOMPARE(model.rows().size(), std::size_t(0));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.cellBytes(), std::size_t(0));
        model.reset(); // and a new table starts as the first did
        QCOMPARE(model.rows()[1], Row {});
    }

    void editsAreKeptAsWindows1251()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.reset();
        const QModelIndex cell = model.index(0, 1);
        QVERIFY(!(model.flags(cell) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(cell, QStringLiteral("x"), Qt::EditRole));
        model.setEditable(true);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(cell, QStringLiteral("Ёлка €5 ✓"), Qt::EditRole));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.rows()[1][1], std::string("\xA8\xEB\xEA\xE0 \x88\x35 ?"));
        QCOMPARE(cell.data().toString(), QStringLiteral("Ёлка €5 ?"));
    }

    // A cell of megabytes costs the view no more than a short one: it is given a bounded
    // beginning to draw; the editor and the rows keep the whole text.
    void hugeCellsAreShownFromABoundedBeginning()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        const std::size_t bound = ResultsModel::kShownChars;
        const std::string huge = longText(2 << 20);
        model.setRows({ { longText(bound) }, { longText(bound + 1) }, { huge }, { "a@b.ru" } });
        QCOMPARE(shown(model, 0, 0), cp1251::toQString(longText(bound))); // up to the bound: whole
        QCOMPARE(shown(model, 1, 0), cp1251::toQString(longText(bound)) + QChar(0x2026));
        QCOMPARE(shown(model, 2, 0), cp1251::toQString(huge.substr(0, bound)) + QChar(0x2026));
        QCOMPARE(shown(model, 3, 0), QStringLiteral("a@b.ru"));
        QCOMPARE(shown(model, 2, 0, Qt::EditRole), cp1251::toQString(huge));
        QCOMPARE(model.rows()[4][0], std::string("a@b.ru")); // below the header
    }

    // The tip is the cell's text as plain text, up to a bound; an empty cell has none.
    void toolTipsShowTheTextUpToABound()
    {
        ResultsModel model;
        const std::size_t bound = ResultsModel::kToolTipChars;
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
        std::vector<Row> rows;
        for (const auto& c : cases)
            rows.push_back({ c.cell });
        model.setRows(std::move(rows));
        const auto plain = [](const QVariant& tip) {
            QTextDocument doc;
            doc.setHtml(tip.toString());
            return doc.toPlainText();
        };
        for (int r = 0; r < int(std::size(cases)); ++r)
            QCOMPARE(plain(model.index(r, 0).data(Qt::ToolTipRole)), cases[r].tip);
        QVERIFY(!model.index(0, 1).data(Qt::ToolTipRole).isValid());
    }

    // Rows appended reach the view in one insertion a frame after the first of them; any other
    // change shows them first.
    void appendedRowsAreShownInOneStep()
    {
        TestedModel tested;
        ResultsModel& model = tested.model;
        model.reset(); // model: the trailing empty row
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        for (int i = 0; i < 3; ++i)
            append(model, "row" + std::to_string(i));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 1); // the row that was shown already; the held ones say nothing
        QVERIFY(inserted.wait());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 3);
        QCOMPARE(shown(model, 2, 0), QStringLiteral("row2"));

        append(model, "a");
        append(model, "b");
        model.deleteRow(int(model.rows().size()) - 2); // shows the held rows, then removes one
        QCOMPARE(model.rowCount(), 5);
        append(model, "c");
        model.showHeldRows();
        QCOMPARE(model.rowCount(), 6);

        append(model, "e");
        model.setRows({ row("x") }); // a reset shows the rows as they are
        QCOMPARE(model.rowCount(), 1);
    }
};

QUORVANT_TEST_GUILESS_MAIN(TestResultsModel)
#include "test_resultsmodel.moc"
